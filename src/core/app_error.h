#pragma once
// A failure as the program reports it: a number and a description.
// Every layer below the windows throws AppError; the generation run, the
// review and the windows catch it and decide what the user sees. Nothing is
// logged.
//
// The numbers are those of the Basic runtime and the spreadsheet program that
// the ledger's users know from the original program; every number the program
// reports is named once, here.

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace tavolen {

namespace error_code {
// A text that cannot be used as given: in the settings file a character
// outside code page 932, a line break, or a name the file format cannot hold.
inline constexpr std::int32_t kInvalidArgument = 5;
inline constexpr std::int32_t kOverflow = 6;
// Memory ran out (std::bad_alloc anywhere).
inline constexpr std::int32_t kOutOfMemory = 7;
inline constexpr std::int32_t kSubscriptOutOfRange = 9;  // unknown sheet name
inline constexpr std::int32_t kDivisionByZero = 11;
// Settings file: a key missing or holding a value that does not convert.
inline constexpr std::int32_t kTypeMismatch = 13;
// A failure that is not one of the program's own (a library's exception).
inline constexpr std::int32_t kInternalError = 51;
inline constexpr std::int32_t kFileNotFound = 53;
inline constexpr std::int32_t kDiskFull = 61;
// A file that may not be written or replaced: no permission, read-only, held
// open by a spreadsheet program or by another run.
inline constexpr std::int32_t kPermissionDenied = 70;
// The system refused a file operation for another reason (a folder where a
// file is expected, an I/O error, a file that is no regular file).
inline constexpr std::int32_t kPathFileAccessError = 75;
inline constexpr std::int32_t kPathNotFound = 76;
// An object of the spreadsheet model used without a workbook behind it.
inline constexpr std::int32_t kObjectNotSet = 91;
// No spreadsheet application (or no program to show a file) can be started.
inline constexpr std::int32_t kCannotCreateObject = 429;
// A call into a spreadsheet application that has already quit.
inline constexpr std::int32_t kServerUnavailable = 462;
inline constexpr std::int32_t kApplicationDefined = 1004;  // what the spreadsheet refuses
inline constexpr std::int32_t kProjectProtected = 50289;
}  // namespace error_code

// What the error path needs to know beyond the number:
// - kHeldOpen: 70 for a file that a spreadsheet program or another run holds
//   (the known message, then who holds it), not one nobody may write;
// - kOpenedFile: a failure in what an opened workbook holds, found when it
//   is opened or later, when one of its parts or streams is read; its
//   message names the file the workbook's bytes came from (the template a
//   run copied), not the file the workbook is saved to.
enum class ErrorKind : std::uint8_t { kPlain, kHeldOpen, kOpenedFile };

class AppError : public std::runtime_error {
 public:
  AppError(std::int32_t number, std::string description, ErrorKind kind = ErrorKind::kPlain)
      : std::runtime_error(description), number_(number), description_(std::move(description)), kind_(kind) {}

  std::int32_t number() const noexcept { return number_; }
  const std::string& description() const noexcept { return description_; }
  ErrorKind kind() const noexcept { return kind_; }

 private:
  std::int32_t number_;
  std::string description_;
  ErrorKind kind_;
};

// What the user is told about a failure.
struct ErrorReport {
  std::int32_t number = 0;
  std::string description;
  ErrorKind kind = ErrorKind::kPlain;
};

// The text for running out of memory.
inline constexpr const char* kOutOfMemoryText = "メモリが不足しています。";

// The number and description of any failure that arrives as an exception:
// an AppError's own, 7 for memory, 51 for anything else. Running out of
// memory again while the description is made gives the number alone.
inline ErrorReport ReportOf(std::exception_ptr failure) {
  ErrorReport report;
  try {
    try {
      if (failure) std::rethrow_exception(failure);
      report.number = error_code::kInternalError;
      report.description = "内部エラーです。";
    } catch (const AppError& error) {
      report.number = error.number();
      report.description = error.description();
      report.kind = error.kind();
    } catch (const std::bad_alloc&) {
      report.number = error_code::kOutOfMemory;
      report.description = kOutOfMemoryText;
    } catch (const std::exception& error) {
      report.number = error_code::kInternalError;
      report.description = std::string("内部エラーです。") + error.what();
    } catch (...) {
      report.number = error_code::kInternalError;
      report.description = "内部エラーです。";
    }
  } catch (...) {
    if (report.number == 0) report.number = error_code::kOutOfMemory;
  }
  return report;
}

// The same for the exception being handled; call it inside a catch block.
inline ErrorReport CurrentErrorReport() { return ReportOf(std::current_exception()); }

}  // namespace tavolen
