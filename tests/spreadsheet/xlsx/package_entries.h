#pragma once
// Every entry of a ZIP package as libzip reads it, for tests that compare
// packages entry by entry: its method, its stored (compressed) bytes and its
// inflated bytes.

#include <zip.h>

#include <map>
#include <string>

namespace tavolen::spreadsheet::xlsx {

struct PackageEntry {
  int method = 0;
  std::string raw, data;
};

// Name → entry; empty when the file is no archive libzip opens.
inline std::map<std::string, PackageEntry> PackageEntries(const std::string& path) {
  std::map<std::string, PackageEntry> out;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    PackageEntry e;
    e.method = st.comp_method;
    for (int pass = 0; pass < 2; ++pass) {
      zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), pass == 0 ? ZIP_FL_COMPRESSED : 0);
      if (!f) continue;
      std::string& s = pass == 0 ? e.raw : e.data;
      char buf[65536];
      zip_int64_t n;
      while ((n = zip_fread(f, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
      zip_fclose(f);
    }
    out[st.name] = std::move(e);
  }
  zip_discard(z);
  return out;
}

}  // namespace tavolen::spreadsheet::xlsx
