#pragma once
// Which widgets take typed text: the keyboard commands leave them their keys.
class QWidget;

namespace zv::TextEntry {

// Line edits, text edits (also read-only ones), spin boxes and editable combo boxes.
bool isTextEntry(const QWidget* widget);
// A single-line field: line edits, spin boxes and editable combo boxes.
bool isField(const QWidget* widget);

} // namespace zv::TextEntry
