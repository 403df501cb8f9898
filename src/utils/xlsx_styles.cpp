// Cell styles of a workbook: which cells hold dates, and the formatting read back from exports.
#include "utils/xlsx_package.h"
#include "utils/xlsx_reader.h"

#include <QHash>
#include <QXmlStreamReader>

namespace xlsx {

namespace {

bool is_name(const QXmlStreamReader& xml, const char* name)
{
    return xml.name() == QLatin1String(name);
}

QString attribute(const QXmlStreamReader& xml, const char* name)
{
    return xml.attributes().value(QLatin1String(name)).toString();
}

bool xml_flag(const QString& value)
{
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool Workbook::read_styles(Package& package, const QString& part, QString& error)
{
    // Custom number formats by id, gathered during the parse and used after it to decide which
    // styles hold dates.
    QHash<int, QString> custom_formats;
    const bool ok = package.parse(
        part,
        [this, &custom_formats](QXmlStreamReader& xml, QString& err) {
            // Depth counts open elements: styleSheet is 1, and its lists at depth 2 name the
            // section. Closing a list brings depth back to 1 and clears the section, so elements
            // of lists not handled below, such as cellStyleXfs, are ignored.
            QString section; // the list of styleSheet being read
            int depth = 0;
            while (Package::advance(xml, err)) {
                if (xml.isEndElement()) {
                    if (--depth == 1) {
                        section.clear();
                    }
                    continue;
                }
                if (!xml.isStartElement()) {
                    continue;
                }
                ++depth;
                if (depth == 2) {
                    section = xml.name().toString();
                    continue;
                }
                if (section == QLatin1String("numFmts") && is_name(xml, "numFmt")) {
                    custom_formats.insert(attribute(xml, "numFmtId").toInt(), attribute(xml, "formatCode"));
                } else if (section == QLatin1String("fonts")) {
                    if (is_name(xml, "font")) {
                        // Each <font> appends one entry, so its position is the fontId an xf
                        // refers to; fills and borders are numbered the same way.
                        fonts_.append(Font());
                    } else if (!fonts_.isEmpty() && is_name(xml, "b")) {
                        const QString val = attribute(xml, "val");
                        // <b/> without val means bold; val "0" or "false" turns it off.
                        fonts_.last().bold = val.isEmpty() || xml_flag(val);
                    } else if (!fonts_.isEmpty() && is_name(xml, "color")) {
                        // Only an rgb colour is kept; a theme or indexed colour leaves the text
                        // empty.
                        fonts_.last().color = attribute(xml, "rgb");
                    }
                } else if (section == QLatin1String("fills")) {
                    if (is_name(xml, "fill")) {
                        fills_.append(Fill());
                    } else if (!fills_.isEmpty() && is_name(xml, "patternFill")) {
                        fills_.last().pattern = attribute(xml, "patternType");
                    } else if (!fills_.isEmpty() && is_name(xml, "gradientFill")) {
                        fills_.last().pattern = QStringLiteral("gradient");
                    } else if (!fills_.isEmpty() && is_name(xml, "fgColor")) {
                        // Like the font colour, fill colours keep only rgb, and each one goes to
                        // the fill opened last.
                        fills_.last().fg = attribute(xml, "rgb");
                    } else if (!fills_.isEmpty() && is_name(xml, "bgColor")) {
                        fills_.last().bg = attribute(xml, "rgb");
                    }
                } else if (section == QLatin1String("borders")) {
                    if (is_name(xml, "border")) {
                        borders_.append(Border());
                    } else if (!borders_.isEmpty() && depth == 4) {
                        Border& b = borders_.last();
                        const QString style = attribute(xml, "style");
                        if (is_name(xml, "left") || is_name(xml, "start")) {
                            b.left = style;
                        } else if (is_name(xml, "right") || is_name(xml, "end")) {
                            b.right = style;
                        } else if (is_name(xml, "top")) {
                            b.top = style;
                        } else if (is_name(xml, "bottom")) {
                            b.bottom = style;
                        }
                    }
                } else if (section == QLatin1String("cellXfs")) {
                    // Only cellXfs entries are cell styles; a cell's s attribute is an index into
                    // xfs_, and absent ids read as 0.
                    if (is_name(xml, "xf")) {
                        Xf xf;
                        xf.num_fmt = attribute(xml, "numFmtId").toInt();
                        xf.font = attribute(xml, "fontId").toInt();
                        xf.fill = attribute(xml, "fillId").toInt();
                        xf.border = attribute(xml, "borderId").toInt();
                        xfs_.append(xf);
                    } else if (!xfs_.isEmpty() && is_name(xml, "alignment")) {
                        // An alignment belongs to the xf opened last.
                        xfs_.last().horizontal = attribute(xml, "horizontal");
                        xfs_.last().vertical = attribute(xml, "vertical");
                    }
                }
            }
            return err.isEmpty();
        },
        error);
    if (!ok) {
        return false;
    }
    // One flag per xf, in the same order: a custom format with the xf's id is judged by its format
    // code, and otherwise the id is checked as a built-in format.
    xf_is_date_.reserve(xfs_.size());
    for (const Xf& xf : qAsConst(xfs_)) {
        const auto custom = custom_formats.constFind(xf.num_fmt);
        xf_is_date_.append(custom != custom_formats.cend() ? is_date_format_code(*custom)
                                                           : is_builtin_date_format(xf.num_fmt));
    }
    return true;
}

bool Workbook::is_date_style(int style) const
{
    // An unknown style, or a workbook without a styles part, is never a date.
    return style >= 0 && style < xf_is_date_.size() && xf_is_date_.at(style);
}

CellFormat Workbook::format(int style) const
{
    CellFormat f;
    // An unknown style gives the default format; font, fill and border are each looked up on their
    // own, so a dangling fillId only leaves the fill fields empty.
    if (style < 0 || style >= xfs_.size()) {
        return f;
    }
    const Xf& xf = xfs_.at(style);
    f.num_fmt_id = xf.num_fmt;
    f.horizontal = xf.horizontal;
    f.vertical = xf.vertical;
    if (xf.font >= 0 && xf.font < fonts_.size()) {
        f.bold = fonts_.at(xf.font).bold;
        f.font_color = fonts_.at(xf.font).color;
    }
    if (xf.fill >= 0 && xf.fill < fills_.size()) {
        f.fill_pattern = fills_.at(xf.fill).pattern;
        f.fill_fg = fills_.at(xf.fill).fg;
        f.fill_bg = fills_.at(xf.fill).bg;
    }
    if (xf.border >= 0 && xf.border < borders_.size()) {
        const Border& b = borders_.at(xf.border);
        f.border_left = b.left;
        f.border_right = b.right;
        f.border_top = b.top;
        f.border_bottom = b.bottom;
    }
    return f;
}

} // namespace xlsx
