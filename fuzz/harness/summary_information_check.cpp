/*
 * Parses the input as a property set and keeps three states of it: the parsed one, one serialized
 * and read back unchanged, and one read back after the three texts are set. The unchanged copy is
 * compared with the original by position, the edited one by text and property id. Only the first
 * parse may refuse; an AppError from any later step is a failure.
 */
#include "summary_information_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "spreadsheet/oleps/summary_information.h"

namespace tavolen::fuzz {

void SummaryInformation(Input in) {
  namespace oleps = spreadsheet::oleps;
  using Info = oleps::SummaryInformation;
  const std::vector<std::uint8_t> bytes(in.begin(), in.end());
  std::optional<Info> info;
  try {
    info = Info::Parse(bytes, "input.xls");
  } catch (const AppError&) {
    return;
  }
  for (auto text : {info->Title(), info->Subject(), info->Comments()}) {
    Check(!text || IsValidUtf8(*text), "a property text that is not UTF-8");
  }
  (void)info->CodePage();

  // Written back unchanged, it reads the same.
  std::optional<Info> same;
  try {
    same = Info::Parse(info->Serialize(), "rewritten.xls");
  } catch (const AppError& e) {
    Check(false, "the rewritten property set does not read: " + e.description());
  }
  for (std::uint32_t pid : {oleps::kPidTitle, oleps::kPidSubject, oleps::kPidComments}) {
    const auto was = info->Text(pid);
    Check(!was || same->Text(pid) == was, "property " + std::to_string(pid) + " reads another text after rewriting");
  }
  // Equal counts let the loop below use one index for both lists.
  Check(same->Properties().size() == info->Properties().size(), "property count after rewriting");
  // A value is kept byte for byte; one that stood at an odd offset may gain
  // the zero padding that now aligns the next one.
  for (std::size_t i = 0; i < info->Properties().size(); ++i) {
    const auto& was = info->Properties()[i].value;
    const auto& now = same->Properties()[i].value;
    // The size test comes first, so the subtraction cannot wrap and std::equal cannot read past
    // the new value. A value of 5 bytes may come back as 8 with three zeros at the end, but not as
    // 9.
    const bool padded = now.size() >= was.size() && now.size() - was.size() < 4 &&
                        std::equal(was.begin(), was.end(), now.begin()) &&
                        std::all_of(now.begin() + static_cast<std::ptrdiff_t>(was.size()), now.end(),
                                    [](std::uint8_t b) { return b == 0; });
    Check(same->Properties()[i].id == info->Properties()[i].id && padded, "a property changed by rewriting");
  }

  // The three texts a run sets come back as set; no other property is lost.
  const std::string title = "工事写真帳 ①";
  // The Ⅱ here and the ① in the title exist in code page 932 but not in plain JIS X 0208.
  const std::string subject = "配筋検査～第2工区 Ⅱ";
  // With its 300 letters this text is longer than a one-byte count could express (255).
  const std::string comments = std::string("晴れ\r") + std::string(300, 'x') + "℃";
  try {
    info->SetTitle(title);
    info->SetSubject(subject);
    info->SetComments(comments);
  } catch (const AppError& e) {
    Check(false, "setting valid texts failed: " + e.description());
  }
  std::optional<Info> edited;
  try {
    edited = Info::Parse(info->Serialize(), "edited.xls");
  } catch (const AppError& e) {
    Check(false, "the edited property set does not read: " + e.description());
  }
  Check(edited->Title() == title && edited->Subject() == subject && edited->Comments() == comments,
        "the texts set do not read back");
  // Compared with the unchanged copy, because the setters have already altered info. Ids that
  // setting the texts added are allowed.
  for (const auto& p : same->Properties()) {
    bool found = false;
    for (const auto& q : edited->Properties()) found = found || q.id == p.id;
    Check(found, "property " + std::to_string(p.id) + " lost by setting the texts");
  }
}

}  // namespace tavolen::fuzz
