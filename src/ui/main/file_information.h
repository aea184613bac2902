#pragma once
// The text of the file information box: the file's last-modification date
// and time, "(", its size in bytes, "ﾊﾞｲﾄ)".

#include <QString>

#include "platform/file_facts.h"
#include "platform/qt/regional_format.h"

namespace tavolen::ui {

// What can be read is shown: without a time the text starts at "(", without
// a size it is the date and time alone, without both it is empty.
QString FileInformationText(const platform::FileFacts& facts, const platform::RegionalFormat& format);

// The longest text the box shows: a date with two-digit month, day and hour
// and the size of a 10 GB file (11 digits).
QString LongestFileInformationText(const platform::RegionalFormat& format);

}  // namespace tavolen::ui
