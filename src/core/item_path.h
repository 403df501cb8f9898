#ifndef KESTRUNE_CORE_ITEM_PATH_H
#define KESTRUNE_CORE_ITEM_PATH_H

#include <QString>
#include <QStringView>

/// True when `text` holds a '/'. Scanned inline: a run asks it of short names several times a step,
/// where a call into the library costs more than the scan.
inline bool holds_separator(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('/')) {
            return true;
        }
    }
    return false;
}

/// The full path of a listed item. A scan keeps it as the folder, whose text all the items of that
/// folder share, and the item's name, whose text the item's name shares: a long list then holds
/// each folder's path once instead of a full path per item. Reading it as a text joins the two.
class ItemPath
{
public:
    ItemPath() = default;
    /// A whole path as one text; implicit, so that a text can be assigned as before.
    ItemPath(const QString& path) : name_(path) {} // NOLINT(google-explicit-constructor)
    /// `folder` ends with a path separator; `name` is the last component and holds no '/'.
    ItemPath(const QString& folder, const QString& name) : folder_(folder), name_(name) {}

    QString text() const { return folder_.isEmpty() ? name_ : folder_ + name_; }
    operator QString() const { return text(); } // NOLINT(google-explicit-constructor)

    int size() const { return folder_.size() + name_.size(); }
    bool isEmpty() const { return folder_.isEmpty() && name_.isEmpty(); }
    /// The folder part with its trailing separator, when the path is kept in two parts; else empty.
    const QString& folder_part() const { return folder_; }
    /// The name part when the path is kept in two parts; else the whole path.
    const QString& name_part() const { return name_; }
    /// The path is kept as its folder part and a last component without '/': whatever is made of
    /// the folder part (its bytes, its hash) serves every name kept beside the same folder text.
    bool split_at_folder() const { return !folder_.isEmpty() && !holds_separator(name_); }
    /// The kept text that holds the path's folder: the folder part of a path kept in two parts (the
    /// name holds no '/'), else the whole path.
    const QString& folder_text() const { return folder_.isEmpty() ? name_ : folder_; }
    /// The path up to (not including) its last '/' before a last component of `name_length`
    /// characters, as a view into the kept text; the whole path's start when there is no '/'.
    QStringView folder_before(int name_length) const;

    friend bool operator==(const ItemPath& a, const ItemPath& b) { return a.equals(b.folder_, b.name_); }
    friend bool operator!=(const ItemPath& a, const ItemPath& b) { return !(a == b); }
    friend bool operator==(const ItemPath& a, const QString& b) { return a.equals({}, b); }
    friend bool operator!=(const ItemPath& a, const QString& b) { return !(a == b); }
    friend bool operator==(const QString& a, const ItemPath& b) { return b == a; }
    friend bool operator!=(const QString& a, const ItemPath& b) { return !(b == a); }

private:
    bool equals(const QString& folder, const QString& name) const;

    QString folder_;
    QString name_;
};
Q_DECLARE_TYPEINFO(ItemPath, Q_MOVABLE_TYPE);

#endif
