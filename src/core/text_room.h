#ifndef KESTRUNE_CORE_TEXT_ROOM_H
#define KESTRUNE_CORE_TEXT_ROOM_H

#include <QString>

/// Gives a text that a long list keeps exactly the room its characters take. Shrinking a block in
/// place (QString::squeeze) keeps the whole block whenever the part it would hand back is smaller
/// than the allocator's least chunk, which for a short name is nearly always; a copy into a block
/// of its own size is smaller, and the block let go is soon taken again by the next text made.
inline void cut_to_size(QString& text)
{
    if (text.capacity() > text.size() && text.isDetached()) {
        text = QString(text.constData(), text.size());
    }
}

#endif
