#include "core/rename_engine.h"

#include <limits>
#include <vector>

namespace {

enum class CnKind
{
    None, // not a numeral character
    Zero,
    Digit,
    Ten,
    Hundred,
    Thousand,
    Wan,          // 万: always multiplies what came before
    WanFollowing, // 萬: counts only right after a digit
    Inert,        // part of a numeral, but adds nothing to its value
};

struct CnChar
{
    CnKind kind;
    quint32 digit;
};

CnChar classify(QChar c)
{
    const char16_t u = c.unicode();
    if (u < u'〇') {
        return {CnKind::None, 0}; // every numeral character lies above this one
    }
    switch (u) {
    case u'零':
        return {CnKind::Zero, 0};
    case u'一':
        return {CnKind::Digit, 1};
    case u'二':
        return {CnKind::Digit, 2};
    case u'三':
        return {CnKind::Digit, 3};
    case u'四':
        return {CnKind::Digit, 4};
    case u'五':
        return {CnKind::Digit, 5};
    case u'六':
        return {CnKind::Digit, 6};
    case u'七':
        return {CnKind::Digit, 7};
    case u'八':
        return {CnKind::Digit, 8};
    case u'九':
        return {CnKind::Digit, 9};
    case u'十':
        return {CnKind::Ten, 0};
    case u'百':
        return {CnKind::Hundred, 0};
    case u'千':
        return {CnKind::Thousand, 0};
    case u'万':
        return {CnKind::Wan, 0};
    case u'萬':
        return {CnKind::WanFollowing, 0};
    case u'〇':
    case u'壹':
    case u'贰':
    case u'叁':
    case u'肆':
    case u'伍':
    case u'陆':
    case u'柒':
    case u'捌':
    case u'玖':
    case u'拾':
    case u'佰':
    case u'仟':
        return {CnKind::Inert, 0};
    default:
        return {CnKind::None, 0};
    }
}

inline bool is_numeral_char(QChar c)
{
    return classify(c).kind != CnKind::None;
}

/// A non-negative whole number that grows past 64 bits when a long run of units asks for it
/// (十十十… multiplies by ten per character), so that no value is ever cut or wrapped.
class CnTotal
{
public:
    bool is_zero() const { return !big_ ? small_ == 0 : limbs_.empty(); }

    void add(quint32 addend)
    {
        if (!big_) {
            if (small_ <= std::numeric_limits<quint64>::max() - addend) {
                small_ += addend;
                return;
            }
            to_big();
        }
        quint64 carry = addend;
        for (size_t i = 0; carry != 0; ++i) {
            if (i == limbs_.size()) {
                limbs_.push_back(0);
            }
            carry += limbs_[i];
            limbs_[i] = static_cast<quint32>(carry % limb_base);
            carry /= limb_base;
        }
    }

    void multiply(quint32 factor)
    {
        if (!big_) {
            if (small_ <= std::numeric_limits<quint64>::max() / factor) {
                small_ *= factor;
                return;
            }
            to_big();
        }
        quint64 carry = 0;
        for (quint32& limb : limbs_) {
            carry += static_cast<quint64>(limb) * factor;
            limb = static_cast<quint32>(carry % limb_base);
            carry /= limb_base;
        }
        while (carry != 0) {
            limbs_.push_back(static_cast<quint32>(carry % limb_base));
            carry /= limb_base;
        }
    }

    QString to_string() const
    {
        if (!big_) {
            return QString::number(small_);
        }
        QString out = QString::number(limbs_.back());
        for (size_t i = limbs_.size() - 1; i-- > 0;) {
            out += QStringLiteral("%1").arg(limbs_[i], 9, 10, QLatin1Char('0'));
        }
        return out;
    }

private:
    static constexpr quint32 limb_base = 1000000000; // nine decimal digits per limb, least significant first

    void to_big()
    {
        big_ = true;
        for (quint64 rest = small_; rest != 0; rest /= limb_base) {
            limbs_.push_back(static_cast<quint32>(rest % limb_base));
        }
    }

    quint64 small_ = 0;
    std::vector<quint32> limbs_;
    bool big_ = false;
};

/// The value of the numeral run `run[0..length)` in decimal digits, or an empty text when it is 0.
QString run_value(const QChar* run, int length)
{
    if (length == 1) {
        switch (classify(run[0]).kind) {
        case CnKind::Ten:
            return QStringLiteral("10");
        case CnKind::Hundred:
            return QStringLiteral("100");
        case CnKind::Thousand:
            return QStringLiteral("1000");
        case CnKind::Wan:
            return QStringLiteral("10000");
        default:
            break;
        }
    }
    CnTotal total;
    for (int i = 0; i < length; ++i) {
        const CnChar c = classify(run[i]);
        switch (c.kind) {
        case CnKind::Digit: {
            const CnKind next = i + 1 < length ? classify(run[i + 1]).kind : CnKind::None;
            quint32 unit = 1;
            if (next == CnKind::Ten) {
                unit = 10;
            } else if (next == CnKind::Hundred) {
                unit = 100;
            } else if (next == CnKind::Thousand) {
                unit = 1000;
            } else if (next == CnKind::WanFollowing) {
                unit = 10000;
            }
            if (unit != 1) {
                ++i;
            }
            total.add(c.digit * unit);
            break;
        }
        case CnKind::Ten:
            if (total.is_zero()) {
                total.add(10);
            } else {
                total.multiply(10);
            }
            break;
        case CnKind::Hundred:
            total.multiply(100);
            break;
        case CnKind::Thousand:
            total.multiply(1000);
            break;
        case CnKind::Wan:
            total.multiply(10000);
            break;
        default:
            break; // 零 is skipped; the formal numerals, 〇 and a lone 萬 count nothing
        }
    }
    return total.is_zero() ? QString() : total.to_string();
}

} // namespace

QString RenameEngine::_apply_chinese_number(const QString& name, const ChineseNumberRule&) const
{
    // Every maximal run is converted where it stands. Converting runs after 第, then runs before a
    // counter word, then the rest gives the same names, since neither 第 nor a counter word nor a
    // digit of a value is a numeral character.
    const QChar* const data = name.constData();
    const int size = name.size();
    QString out;
    int copied = 0; // name[0..copied) is already in `out`
    for (int i = 0; i < size;) {
        if (!is_numeral_char(data[i])) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < size && is_numeral_char(data[i])) {
            ++i;
        }
        const QString value = run_value(data + start, i - start);
        if (value.isEmpty()) {
            continue; // a numeral worth 0 stays as it is
        }
        if (out.isNull()) {
            out.reserve(size);
        }
        out.append(data + copied, start - copied).append(value);
        copied = i;
    }
    if (copied == 0) {
        return name;
    }
    out.append(data + copied, size - copied);
    return out;
}

QString RenameEngine::_convert_cn_number(const QString& text)
{
    const QString value = run_value(text.constData(), text.size());
    return value.isEmpty() ? text : value;
}
