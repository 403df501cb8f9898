#include "core/rename_engine.h"

#include "core/rule_options.h"

#include <QStringBuilder>

#include <limits>
#include <random>
#include <utility>

namespace {

// 64-bit FNV-1a offset basis and prime.
constexpr quint64 fnv_offset = 14695981039346656037ULL;
constexpr quint64 fnv_prime = 1099511628211ULL;

inline quint64 fnv_byte(quint64 hash, uint byte)
{
    return (hash ^ byte) * fnv_prime;
}

/// FNV-1a over the UTF-8 form of the text, encoded on the fly. Unlike qHash it is not seeded per
/// process, so a random code stays the same from one start of the program to the next.
quint64 stable_text_hash(const QString& text)
{
    quint64 hash = fnv_offset;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        uint cp = text.at(i).unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(static_cast<ushort>(cp), text.at(i + 1).unicode());
            ++i;
        }
        if (cp < 0x80) {
            hash = fnv_byte(hash, cp);
        } else if (cp < 0x800) {
            hash = fnv_byte(hash, 0xC0 | (cp >> 6));
            hash = fnv_byte(hash, 0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // A lone surrogate is hashed as its own three-byte form; it only has to be deterministic.
            hash = fnv_byte(hash, 0xE0 | (cp >> 12));
            hash = fnv_byte(hash, 0x80 | ((cp >> 6) & 0x3F));
            hash = fnv_byte(hash, 0x80 | (cp & 0x3F));
        } else {
            hash = fnv_byte(hash, 0xF0 | (cp >> 18));
            hash = fnv_byte(hash, 0x80 | ((cp >> 12) & 0x3F));
            hash = fnv_byte(hash, 0x80 | ((cp >> 6) & 0x3F));
            hash = fnv_byte(hash, 0x80 | (cp & 0x3F));
        }
    }
    return hash;
}

/// Spreads neighbouring seeds (index 0, 1, 2 ... of one text) over the whole 64-bit range, so
/// that the codes of consecutive items are unrelated (the SplitMix64 finaliser, a bijection).
quint64 mix_seed(quint64 z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

/// `count` characters drawn uniformly from A-Z and 0-9 by a generator restarted from `seed`.
QString random_code(quint64 seed, int count)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr quint32 radix = 36;
    // Knuth's 64-bit MMIX generator: the standard fixes its every output, so codes agree between
    // standard libraries, and restarting it costs nothing (a Mersenne twister spends microseconds
    // filling its state, once per item). Only its strong upper 32 bits are used.
    std::linear_congruential_engine<quint64, 6364136223846793005ULL, 1442695040888963407ULL, 0> generator(
        mix_seed(seed));
    // Draws at or above the last whole multiple of 36 are repeated, so that no character is favoured
    // (std::uniform_int_distribution would do that too, but differently in each standard library).
    constexpr quint32 limit = std::numeric_limits<quint32>::max() - std::numeric_limits<quint32>::max() % radix;
    QString code(count > 0 ? count : 0, Qt::Uninitialized);
    for (QChar& c : code) {
        quint32 draw = static_cast<quint32>(generator() >> 32);
        while (draw >= limit) {
            draw = static_cast<quint32>(generator() >> 32);
        }
        c = QLatin1Char(alphabet[draw % radix]);
    }
    return code;
}

/// The decimal form of `value`, filled with zeros on the left to at least `width` characters; a
/// minus sign stays in front and counts towards the width.
QString zero_filled(qint64 value, int width)
{
    const bool negative = value < 0;
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    const QString digits = QString::number(magnitude);
    const int fill = width - digits.size() - (negative ? 1 : 0);
    QString out;
    out.reserve(digits.size() + 1 + (fill > 0 ? fill : 0));
    if (negative) {
        out += QLatin1Char('-');
    }
    if (fill > 0) {
        out += QString(fill, QLatin1Char('0'));
    }
    out += digits;
    return out;
}

} // namespace

QString RenameEngine::_apply_numbering(const QString& name, const NumberingRule& rule, int index) const
{
    // 64-bit arithmetic: start + index × step of any three ints cannot overflow.
    const qint64 value = static_cast<qint64>(rule.start_number) + static_cast<qint64>(index) * rule.step;
    const QString counter = zero_filled(value, rule.padding);
    if (rule.position == QLatin1String(rule_options::position::before_name)) {
        return counter % rule.separator % name;
    }
    return name % rule.separator % counter;
}

QString RenameEngine::_apply_new_name(const QString& name, const NewNameRule& rule, const FileItem& file_item,
                                      int index) const
{
    // A file whose name had a further dot in front of its extension keeps that dotted tail.
    QString base = name;
    QString tail;
    if (!file_item.is_folder()) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0) {
            base = name.left(dot);
            tail = name.mid(dot);
        }
    }

    QString text = rule.new_name_text.isEmpty() ? base : rule.new_name_text;
    if (rule.use_numbering) {
        const qint64 offset = static_cast<qint64>(index) * rule.number_step;
        const qint64 value = rule.number_direction == QLatin1String(rule_options::number_direction::desc)
                                 ? rule.number_start - offset
                                 : rule.number_start + offset;
        QString counter;
        if (rule.numbering_type == QLatin1String(rule_options::numbering_type::digital)) {
            counter = zero_filled(value, rule.number_padding);
        } else if (rule.numbering_type == QLatin1String(rule_options::numbering_type::letter)) {
            counter = _num_to_letters(value);
        } else if (rule.numbering_type == QLatin1String(rule_options::numbering_type::random)) {
            const quint64 hash =
                stable_text_hash(rule.new_name_text.isEmpty() ? QStringLiteral("default") : rule.new_name_text);
            // Unsigned wrap-around keeps a negative index or a large hash well defined.
            counter = random_code(static_cast<quint64>(index) + hash, rule.number_padding);
        }
        if (rule.number_position == QLatin1String(rule_options::number_position::start)) {
            text = counter % rule.number_separator % text;
        } else {
            text = text % rule.number_separator % counter;
        }
    }
    return std::move(text).simplified() + tail;
}

QString RenameEngine::_num_to_letters(qint64 num)
{
    if (num <= 0) {
        return {};
    }
    // Bijective base 26: A = 1 ... Z = 26, AA = 27. The largest qint64 needs 14 letters.
    QChar letters[16];
    int first = 16;
    while (num > 0) {
        --num;
        letters[--first] = QLatin1Char(static_cast<char>('A' + num % 26));
        num /= 26;
    }
    return QString(letters + first, 16 - first);
}
