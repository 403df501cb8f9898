#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Drives the built kestrune-cli as a separate process over trees made in a temporary directory.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void usage_errors_data();
    void usage_errors();
    void help_documents_every_option();
    void rule_files_data();
    void rule_files();
    void list_building_data();
    void list_building();
    void scan_options_data();
    void scan_options();
    void output_formats();

private:
    struct Outcome
    {
        int code = -1;
        QByteArray out;
        QByteArray err;
    };

    Outcome cli(const QStringList& arguments, const QByteArray& input = {});
    QString path(const QString& relative) const { return tree_->filePath(relative); }
    void make_file(const QString& relative, const QByteArray& content = "x");
    static QStringList json_names(const QByteArray& out, const QString& key);

    QString binary_;
    std::unique_ptr<QTemporaryDir> tree_;
    std::unique_ptr<QTemporaryDir> data_;
};

namespace {

QStringList utf8_list(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts) {
        list.append(QString::fromUtf8(text));
    }
    return list;
}

} // namespace

void TestCli::initTestCase()
{
    const QString build = qEnvironmentVariable("KESTRUNE_BUILD_DIR");
    QVERIFY2(!build.isEmpty(), "KESTRUNE_BUILD_DIR is not set");
    binary_ = QDir(build).filePath(QStringLiteral("cli/kestrune-cli"));
    QVERIFY2(QFileInfo(binary_).isExecutable(), qPrintable(binary_));
}

void TestCli::init()
{
    tree_ = std::make_unique<QTemporaryDir>();
    data_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tree_->isValid() && data_->isValid());
}

TestCli::Outcome TestCli::cli(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The per-user data (the undo journal) of every test process lives in its own directory.
    env.insert(QStringLiteral("XDG_DATA_HOME"), data_->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), data_->filePath(QStringLiteral("config")));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(tree_->path());
    process.start(binary_, arguments);
    Outcome outcome;
    if (!process.waitForStarted()) {
        return outcome;
    }
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    outcome.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

void TestCli::make_file(const QString& relative, const QByteArray& content)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList TestCli::json_names(const QByteArray& out, const QString& key)
{
    QStringList names;
    const QJsonArray array = QJsonDocument::fromJson(out).array();
    for (const QJsonValue& value : array) {
        names.append(value.toObject().value(key).toString());
    }
    return names;
}

void TestCli::usage_errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");

    const QString present = QStringLiteral("报告.txt");
    QTest::newRow("没有命令") << QStringList{} << QStringLiteral("preview");
    QTest::newRow("未知命令") << QStringList{QStringLiteral("rename"), present} << QStringLiteral("rename");
    QTest::newRow("未知选项") << QStringList{QStringLiteral("preview"), QStringLiteral("--fast"), present}
                              << QStringLiteral("--fast");
    QTest::newRow("缺少路径") << QStringList{QStringLiteral("preview")} << QStringLiteral("--from");
    QTest::newRow("路径不存在") << QStringList{QStringLiteral("preview"), present, QStringLiteral("不存在.txt")}
                                << QStringLiteral("不存在.txt");
    QTest::newRow("选项缺值") << QStringList{QStringLiteral("preview"), present, QStringLiteral("--rules")}
                              << QStringLiteral("--rules");
    QTest::newRow("规则文件不存在") << QStringList{QStringLiteral("preview"), QStringLiteral("--rules"),
                                                   QStringLiteral("无此规则.json"), present}
                                    << QStringLiteral("无此规则.json");
    QTest::newRow("filter没有scan") << QStringList{QStringLiteral("preview"), QStringLiteral("--filter"),
                                                   QStringLiteral("files_only"), present}
                                    << QStringLiteral("--scan");
    QTest::newRow("ext没有scan") << QStringList{QStringLiteral("preview"), QStringLiteral("--ext=.jpg"), present}
                                 << QStringLiteral("--scan");
    QTest::newRow("filter取值无效") << QStringList{QStringLiteral("preview"), QStringLiteral("--scan"),
                                                   QStringLiteral("--filter"), QStringLiteral("images"), present}
                                    << QStringLiteral("images");
    QTest::newRow("列超出J") << QStringList{QStringLiteral("preview"), QStringLiteral("--mapping"),
                                            QStringLiteral("表.xlsx"), QStringLiteral("--target-column"),
                                            QStringLiteral("K"),       present}
                             << QStringLiteral("K");
    QTest::newRow("-0没有from") << QStringList{QStringLiteral("preview"), QStringLiteral("-0"), present}
                                << QStringLiteral("--from");
    QTest::newRow("列表文件不存在") << QStringList{QStringLiteral("preview"), QStringLiteral("--from"),
                                                   QStringLiteral("无此列表.txt")}
                                    << QStringLiteral("无此列表.txt");
    QTest::newRow("run缺少方式") << QStringList{QStringLiteral("run"), present} << QStringLiteral("--in-place");
    QTest::newRow("run两种方式") << QStringList{QStringLiteral("run"), QStringLiteral("--in-place"),
                                                QStringLiteral("--copy-to"), QStringLiteral("out"), present}
                                 << QStringLiteral("--copy-to");
    QTest::newRow("目标目录不存在") << QStringList{QStringLiteral("run"), QStringLiteral("--copy-to"),
                                                   QStringLiteral("无此目录"), present}
                                    << QStringLiteral("无此目录");
    QTest::newRow("preview不接受in-place")
        << QStringList{QStringLiteral("preview"), QStringLiteral("--in-place"), present}
        << QStringLiteral("--in-place");
    QTest::newRow("标志带值") << QStringList{QStringLiteral("preview"), QStringLiteral("--json=yes"), present}
                              << QStringLiteral("--json");
    QTest::newRow("选项重复") << QStringList{QStringLiteral("preview"), QStringLiteral("--rules=a.json"),
                                             QStringLiteral("--rules=b.json"), present}
                              << QStringLiteral("--rules");
    QTest::newRow("undo不接受路径") << QStringList{QStringLiteral("undo"), present} << QStringLiteral("undo");
    QTest::newRow("export缺少output") << QStringList{QStringLiteral("export"), present} << QStringLiteral("--output");
}

void TestCli::usage_errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);

    make_file(QStringLiteral("报告.txt"));
    const Outcome outcome = cli(arguments);
    QCOMPARE(outcome.code, 2);
    QVERIFY(outcome.out.isEmpty());
    const QString err = QString::fromUtf8(outcome.err);
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY2(err.contains(named), qPrintable(err));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("报告.txt"))));
}

void TestCli::help_documents_every_option()
{
    const Outcome outcome = cli({QStringLiteral("--help")});
    QCOMPARE(outcome.code, 0);
    const QString help = QString::fromUtf8(outcome.out);
    for (const char* word : {"preview",         "run",          "undo",
                             "export",          "--scan",       "--no-subdirs",
                             "--filter",        "files_only",   "folders_only",
                             "--ext",           "--from",       "-0",
                             "--rules",         "--mapping",    "--source-column",
                             "--target-column", "--no-header",  "--in-place",
                             "--copy-to",       "--output",     "--json",
                             "original_path",   "excel_mapped", "总计"}) {
        QVERIFY2(help.contains(QString::fromUtf8(word)), word);
    }
    // Help given anywhere on the line wins over the rest.
    QCOMPARE(cli({QStringLiteral("run"), QStringLiteral("--bogus"), QStringLiteral("-h")}).out, outcome.out);
}

void TestCli::rule_files_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected"); // the new name, or the key the message names

    QTest::newRow("删除扩展名的规则") << QByteArray(R"({"delete": {"enabled": true, "keep_extension": false}})") << 0
                                      << QStringLiteral("年度报告");
    QTest::newRow("编号规则的字段") << QByteArray(R"({"numbering": {"enabled": true, "padding": 4, "separator": "-"}})")
                                    << 0 << QStringLiteral("0001-年度报告.txt");
    QTest::newRow("规则未启用") << QByteArray(R"({"delete": {"keep_extension": false}})") << 0
                                << QStringLiteral("年度报告.txt");
    QTest::newRow("空对象全用默认") << QByteArray("{}") << 0 << QStringLiteral("年度报告.txt");
    QTest::newRow("未知的规则") << QByteArray(R"({"remove": {"enabled": true}})") << 2 << QStringLiteral("remove");
    QTest::newRow("未知的字段") << QByteArray(R"({"delete": {"keep_ext": false}})") << 2
                                << QStringLiteral("delete.keep_ext");
    QTest::newRow("类型错误") << QByteArray(R"({"delete": {"enabled": "yes"}})") << 2
                              << QStringLiteral("delete.enabled");
    QTest::newRow("不允许的值") << QByteArray(R"({"case": {"case_type": "shout"}})") << 2
                                << QStringLiteral("case.case_type");
    QTest::newRow("不是JSON") << QByteArray("{\"delete\": {") << 2 << QStringLiteral("JSON");
}

void TestCli::rule_files()
{
    QFETCH(QByteArray, json);
    QFETCH(int, code);
    QFETCH(QString, expected);

    make_file(QStringLiteral("年度报告.TXT"));
    make_file(QStringLiteral("规则.json"), json);
    const Outcome outcome = cli({QStringLiteral("preview"), QStringLiteral("--json"),
                                 QStringLiteral("--rules=规则.json"), QStringLiteral("年度报告.TXT")});
    QCOMPARE(outcome.code, code);
    if (code == 0) {
        QCOMPARE(json_names(outcome.out, QStringLiteral("new_name")), QStringList{expected});
    } else {
        QVERIFY(outcome.out.isEmpty());
        QVERIFY2(outcome.err.contains(expected.toUtf8()), outcome.err.constData());
        QVERIFY2(outcome.err.contains("规则.json"), outcome.err.constData());
    }
}

void TestCli::list_building_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("listed"); // original paths relative to the tree, in list order

    QTest::newRow("参数顺序") << QStringList{QStringLiteral("乙.txt"), QStringLiteral("相册"), QStringLiteral("甲.txt")}
                              << QByteArray() << utf8_list({"乙.txt", "相册", "甲.txt"});
    QTest::newRow("同一路径的不同写法只列一次")
        << QStringList{QStringLiteral("相册/"), QStringLiteral("甲.txt"), QStringLiteral("./相册"),
                       QStringLiteral("相册/../甲.txt")}
        << QByteArray() << utf8_list({"相册", "甲.txt"});
    QTest::newRow("文件夹是一项不展开") << QStringList{QStringLiteral("相册")} << QByteArray() << utf8_list({"相册"});
    QTest::newRow("文件夹内的文件单独列出") << QStringList{QStringLiteral("相册"), QStringLiteral("相册/IMG_0001.JPG")}
                                            << QByteArray() << utf8_list({"相册", "相册/IMG_0001.JPG"});
    QTest::newRow("标准输入按行读取") << QStringList{QStringLiteral("甲.txt"), QStringLiteral("--from"),
                                                     QStringLiteral("-"), QStringLiteral("乙.txt")}
                                      << QByteArray("相册/IMG_0001.JPG\r\n\n甲.txt\n相册\n")
                                      << utf8_list({"甲.txt", "相册/IMG_0001.JPG", "相册", "乙.txt"});
    QTest::newRow("NUL分隔的名称可含换行")
        << QStringList{QStringLiteral("-0"), QStringLiteral("--from"), QStringLiteral("-")}
        << QByteArray("两行\n名称.txt\0甲.txt\0\0", 25) << utf8_list({"两行\n名称.txt", "甲.txt"});
    QTest::newRow("列表文件") << QStringList{QStringLiteral("--from=列表.txt")} << QByteArray()
                              << utf8_list({"乙.txt", "甲.txt"});
    QTest::newRow("双横线之后都是路径") << QStringList{QStringLiteral("--"), QStringLiteral("-横线开头.txt")}
                                        << QByteArray() << utf8_list({"-横线开头.txt"});
}

void TestCli::list_building()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, listed);

    make_file(QStringLiteral("甲.txt"));
    make_file(QStringLiteral("乙.txt"));
    make_file(QStringLiteral("-横线开头.txt"));
    make_file(QStringLiteral("两行\n名称.txt"));
    make_file(QStringLiteral("相册/IMG_0001.JPG"));
    make_file(QStringLiteral("列表.txt"), "乙.txt\n甲.txt");

    const Outcome outcome = cli(QStringList{QStringLiteral("preview"), QStringLiteral("--json")} + arguments, input);
    QVERIFY2(outcome.code == 0, outcome.err.constData());
    QStringList expected;
    for (const QString& relative : listed) {
        expected.append(path(relative));
    }
    QCOMPARE(json_names(outcome.out, QStringLiteral("original_path")), expected);
    const QJsonArray items = QJsonDocument::fromJson(outcome.out).array();
    for (const QJsonValue& item : items) {
        // A folder keeps its name; a file gets its extension lower-cased.
        const QString name = item.toObject().value(QStringLiteral("original_name")).toString();
        const QString expected_new = name == QLatin1String("IMG_0001.JPG") ? QStringLiteral("IMG_0001.jpg") : name;
        QCOMPARE(item.toObject().value(QStringLiteral("new_name")).toString(), expected_new);
    }
}

void TestCli::scan_options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("listed");

    const QString album = QStringLiteral("相册");
    QTest::newRow("扫描全部层级") << QStringList{QStringLiteral("--scan"), album}
                                  << utf8_list({"相册/子目录", "相册/a.jpg", "相册/B.JPG", "相册/说明.txt",
                                                "相册/子目录/深层", "相册/子目录/c.png", "相册/子目录/深层/d.jpg"});
    QTest::newRow("不含子文件夹") << QStringList{QStringLiteral("--scan"), QStringLiteral("--no-subdirs"), album}
                                  << utf8_list({"相册/子目录", "相册/a.jpg", "相册/B.JPG", "相册/说明.txt"});
    QTest::newRow("仅文件也进入子文件夹")
        << QStringList{QStringLiteral("--scan"), QStringLiteral("--filter=files_only"), album}
        << utf8_list({"相册/a.jpg", "相册/B.JPG", "相册/说明.txt", "相册/子目录/c.png", "相册/子目录/深层/d.jpg"});
    QTest::newRow("仅文件夹") << QStringList{QStringLiteral("--scan"), QStringLiteral("--filter"),
                                             QStringLiteral("folders_only"), album}
                              << utf8_list({"相册/子目录", "相册/子目录/深层"});
    QTest::newRow("扩展名不分大小写且保留文件夹")
        << QStringList{QStringLiteral("--scan"), QStringLiteral("--ext"), QStringLiteral(".JPG"), album}
        << utf8_list({"相册/子目录", "相册/a.jpg", "相册/B.JPG", "相册/子目录/深层", "相册/子目录/深层/d.jpg"});
    QTest::newRow("多个扩展名可省略点") << QStringList{QStringLiteral("--scan"), QStringLiteral("--ext=png, jpg"),
                                                       QStringLiteral("--filter=files_only"), album}
                                        << utf8_list({"相册/a.jpg", "相册/B.JPG", "相册/子目录/c.png",
                                                      "相册/子目录/深层/d.jpg"});
    QTest::newRow("文件参数照常列出") << QStringList{QStringLiteral("--scan"), QStringLiteral("单独.txt"), album,
                                                     QStringLiteral("--no-subdirs"),
                                                     QStringLiteral("--filter=folders_only")}
                                      << utf8_list({"单独.txt", "相册/子目录"});
    QTest::newRow("已列出的文件不重复") << QStringList{QStringLiteral("相册/a.jpg"), QStringLiteral("--scan"),
                                                       QStringLiteral("--no-subdirs"), album}
                                        << utf8_list({"相册/a.jpg", "相册/子目录", "相册/B.JPG", "相册/说明.txt"});
}

void TestCli::scan_options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, listed);

    for (const char* name :
         {"相册/a.jpg", "相册/B.JPG", "相册/说明.txt", "相册/子目录/c.png", "相册/子目录/深层/d.jpg", "单独.txt"}) {
        make_file(QString::fromUtf8(name));
    }
    const Outcome outcome = cli(QStringList{QStringLiteral("preview"), QStringLiteral("--json")} + arguments);
    QVERIFY2(outcome.code == 0, outcome.err.constData());
    QStringList expected;
    for (const QString& relative : listed) {
        expected.append(path(relative));
    }
    QCOMPARE(json_names(outcome.out, QStringLiteral("original_path")), expected);
}

void TestCli::output_formats()
{
    make_file(QStringLiteral("合同.PDF"));
    make_file(QStringLiteral("说明"));
    make_file(QStringLiteral("制表\t符.txt"));
    QDir(tree_->path()).mkdir(QStringLiteral("文档"));
    const QStringList paths = {QStringLiteral("合同.PDF"), QStringLiteral("说明"), QStringLiteral("制表\t符.txt"),
                               QStringLiteral("文档")};

    const Outcome tsv = cli(QStringList{QStringLiteral("preview")} + paths);
    QCOMPARE(tsv.code, 0);
    const QByteArray root = tree_->path().toUtf8();
    QCOMPARE(tsv.out,
             QByteArray(root + "/合同.PDF\t合同.pdf\tpending\t\n" + root + "/说明\t说明\twarning\t原文件无扩展名\n" +
                        root + "/制表\\t符.txt\t制表\\t符.txt\terror\t包含非法字符\n" + root +
                        "/文档\t文档\tpending\t\n"));
    QCOMPARE(tsv.err, QByteArray("总计: 4 | 将重命名: 1 | 有问题: 2\n"));

    const Outcome json = cli(QStringList{QStringLiteral("preview"), QStringLiteral("--json")} + paths);
    QCOMPARE(json.code, 0);
    QCOMPARE(json.err, tsv.err);
    QJsonParseError error;
    const QJsonArray items = QJsonDocument::fromJson(json.out, &error).array();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(items.size(), 4);
    const QJsonObject tab = items.at(2).toObject();
    QStringList keys = tab.keys();
    keys.sort();
    QCOMPARE(keys,
             (utf8_list({"error_message", "excel_mapped", "new_name", "original_name", "original_path", "status"})));
    QCOMPARE(tab.value(QStringLiteral("original_path")).toString(), path(QStringLiteral("制表\t符.txt")));
    QCOMPARE(tab.value(QStringLiteral("original_name")).toString(), QStringLiteral("制表\t符.txt"));
    QCOMPARE(tab.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
    QCOMPARE(tab.value(QStringLiteral("excel_mapped")), QJsonValue(false));
    QCOMPARE(items.at(1).toObject().value(QStringLiteral("error_message")).toString(),
             QStringLiteral("原文件无扩展名"));

    // An empty list is no error: the summary counts nothing.
    const Outcome empty =
        cli({QStringLiteral("preview"), QStringLiteral("--json"), QStringLiteral("--from"), QStringLiteral("-")});
    QCOMPARE(empty.code, 0);
    QCOMPARE(QJsonDocument::fromJson(empty.out).array().size(), 0);
    QVERIFY(QJsonDocument::fromJson(empty.out).isArray());
    QCOMPARE(empty.err, QByteArray("总计: 0 | 将重命名: 0 | 有问题: 0\n"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
