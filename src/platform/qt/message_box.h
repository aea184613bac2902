#pragma once
// Modal message boxes as the program shows them: an OK button only, no icon,
// a title, and CR (code 13) as the line break inside the text. A box is at
// least wide enough for its title bar to show the whole title.

#include <functional>
#include <string>

class QString;
class QWidget;

namespace tavolen::platform {

// Shows the box and waits until the user confirms it.
void ShowMessage(QWidget* parent, const std::string& text, const std::string& title);

// The least width of a box titled `title`, in pixels: the title in a title
// bar's font and the room of the title bar's icon and boxes.
int MessageBoxMinimumWidth(const QString& title, int logicalDpi);

// Tests replace the box with a recorder; pass an empty function to restore it.
using MessageSink = std::function<void(const std::string& text, const std::string& title)>;
void SetMessageSinkForTesting(MessageSink sink);

}  // namespace tavolen::platform
