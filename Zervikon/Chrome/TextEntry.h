#pragma once
// Which widgets take typed text: the keyboard commands leave them their keys.
class QEvent;
class QWidget;

namespace zv::TextEntry {

// Line edits, text edits (also read-only ones), spin boxes and editable combo boxes.
bool isTextEntry(const QWidget* widget);
// A single-line field: line edits, spin boxes and editable combo boxes.
bool isField(const QWidget* widget);
// Accepts a shortcut override for Return, Enter or Escape, so that the field being edited keeps
// the key (no default button, no closing of a dialog); true when it did.
bool claimsEditingKey(QEvent* event);

} // namespace zv::TextEntry
