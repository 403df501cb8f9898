/*
 * Collapses whitespace runs into single ASCII spaces and trims; a first pass returns the input
 * itself when nothing would change.
 */
#include "core/text_normalize.h"

QString normalize_whitespace(const QString& text)
{
    const QChar* data = text.constData();
    const int size = text.size();

    // Most names are already normal; leave them shared instead of rebuilding them.
    bool normal = true;
    for (int i = 0; i < size; ++i) {
        if (data[i].isSpace() &&
            (data[i] != QLatin1Char(' ') || i == 0 || i == size - 1 || data[i - 1] == QLatin1Char(' '))) {
            normal = false;
            break;
        }
    }
    if (normal) {
        return text;
    }

    QString out;
    out.reserve(size);
    bool pending_space = false;
    for (int i = 0; i < size; ++i) {
        const QChar c = data[i];
        if (c.isSpace()) {
            pending_space = !out.isEmpty();
            continue;
        }
        if (pending_space) {
            out.append(QLatin1Char(' '));
            pending_space = false;
        }
        out.append(c);
    }
    return out;
}
