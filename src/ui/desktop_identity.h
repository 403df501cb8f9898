#ifndef KESTRUNE_UI_DESKTOP_IDENTITY_H
#define KESTRUNE_UI_DESKTOP_IDENTITY_H

#include <QIcon>
#include <QString>

/// How the desktop knows the program: the name under which its desktop entry, AppStream metadata and
/// icon are installed, and the icon itself.
namespace desktop_identity {

/// "io.github.kestrune.Kestrune": the desktop entry is this name plus ".desktop".
QString application_id();

/// The program's icon in every size the hicolor theme gets (16 to 256 pixels), from the program's own
/// resources, so that the window has it whether or not the program is installed.
QIcon application_icon();

} // namespace desktop_identity

#endif
