/*
 * Hands RunOnTemplate either the input itself or a package built in memory with libzip. In the
 * second case the fixture's entries are copied one by one into a new archive, the chosen part
 * getting the input's bytes from the third on. The finished archive is then read back from its
 * memory source.
 */
#include "xlsx_package_check.h"

#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine_run.h"

namespace tavolen::fuzz {

void XlsxPackage(Input in) {
  static const char* const kParts[] = {
      "[Content_Types].xml", "_rels/.rels",          "xl/workbook.xml",          "xl/_rels/workbook.xml.rels",
      "xl/styles.xml",       "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels",
      "xl/drawings/drawing1.xml", "xl/drawings/_rels/drawing1.xml.rels", "docProps/core.xml"};
  // The length test comes first, so both bytes read here and below exist.
  if (in.size() < 2 || (in[0] & 1) == 0) {
    RunOnTemplate(in, "book.xlsx");
    return;
  }
  static const std::vector<std::uint8_t> kFixture = ReadFile(TAVOLEN_SOURCE_DIR "/tests/data/xlsx/lo-template.xlsx");
  Check(!kFixture.empty(), "the package fixture is missing");
  // A second byte of 13 gives 13 % 11 = 2, xl/workbook.xml.
  const std::string part = kParts[in[1] % (sizeof kParts / sizeof kParts[0])];
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* from = zip_source_buffer_create(kFixture.data(), kFixture.size(), 0, &err);
  zip_t* src = from ? zip_open_from_source(from, ZIP_RDONLY, &err) : nullptr;
  zip_source_t* to = zip_source_buffer_create(nullptr, 0, 0, &err);
  // zip_close gives up the archive's reference to the source; this extra one keeps the written
  // bytes readable.
  zip_source_keep(to);
  zip_t* dst = zip_open_from_source(to, ZIP_TRUNCATE, &err);
  Check(src && dst, "cannot build the package");
  for (zip_int64_t i = 0; i < zip_get_num_entries(src, 0); ++i) {
    const char* name = zip_get_name(src, static_cast<zip_uint64_t>(i), 0);
    zip_source_t* data = part == name ? zip_source_buffer(dst, in.data() + 2, in.size() - 2, 0)
                                      : zip_source_zip(dst, src, static_cast<zip_uint64_t>(i), 0, 0, -1);
    zip_file_add(dst, name, data, 0);
  }
  // The entries' data is read only now, so src and the input must live until this returns.
  Check(zip_close(dst) == 0, "cannot write the package");
  zip_discard(src);
  std::vector<std::uint8_t> bytes;
  zip_stat_t st;
  if (zip_source_stat(to, &st) == 0 && zip_source_open(to) == 0) {
    bytes.resize(st.size);
    Check(zip_source_read(to, bytes.data(), st.size) == static_cast<zip_int64_t>(st.size), "cannot read the package");
    zip_source_close(to);
  }
  zip_source_free(to);
  zip_error_fini(&err);
  RunOnTemplate(Input(bytes.data(), bytes.size()), "book.xlsx", in);
}

}  // namespace tavolen::fuzz
