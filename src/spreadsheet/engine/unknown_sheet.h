#pragma once
// Worksheets(name) for a sheet the workbook does not have: the refusal the
// object model gives, and any stand-in for it in the tests.

namespace tavolen::spreadsheet::engine {

// AppError 9, "インデックスが有効範囲にありません。"
[[noreturn]] void RefuseUnknownSheet();

}  // namespace tavolen::spreadsheet::engine
