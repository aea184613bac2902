/*
 * Takes the Workbook stream out of a compound file as one byte vector, cuts it into records, and
 * writes such a vector back as a new file. The record splitter and the drawing dump each walk
 * length-prefixed headers, decoded by the little-endian readers U16 and U32. The dump expects its
 * buffer to start at an OfficeArt header, so it takes the payload of drawing records, not the
 * whole stream. No state is kept between calls.
 */
#pragma once
// Reading and rewriting the Workbook stream of .xls files in the OfficeArt
// tests (libgsf for the compound file), and a canonical dump of OfficeArt
// records for comparing drawings.

#include <gsf/gsf.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavolen::spreadsheet::xls::testing {

// Low byte first: 34 12 reads as 0x1234. at() throws std::out_of_range when either byte lies past
// the end.
inline std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return U16(b, at) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

inline std::vector<std::uint8_t> ReadWorkbookStream(const std::string& path) {
  GError* err = nullptr;
  GsfInput* file = gsf_input_stdio_new(path.c_str(), &err);
  if (!file) throw std::runtime_error("cannot open " + path);
  GsfInfile* ole = gsf_infile_msole_new(file, &err);
  // The compound file holds its own reference to the input, so ours can go here on success and
  // failure alike.
  g_object_unref(file);
  if (!ole) throw std::runtime_error("not a compound file: " + path);
  GsfInput* stream = gsf_infile_child_by_name(ole, "Workbook");
  if (!stream) {
    g_object_unref(ole);
    throw std::runtime_error("no Workbook stream: " + path);
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(gsf_input_size(stream)));
  // An empty stream skips the read and comes back as an empty vector.
  if (!out.empty() && !gsf_input_read(stream, out.size(), out.data())) throw std::runtime_error("read failed");
  g_object_unref(stream);
  g_object_unref(ole);
  return out;
}

// The new file gets this one stream only; other streams of a source workbook are not carried over.
inline void WriteWorkbookStream(const std::string& path, const std::vector<std::uint8_t>& stream) {
  GError* err = nullptr;
  GsfOutput* file = gsf_output_stdio_new(path.c_str(), &err);
  if (!file) throw std::runtime_error("cannot create " + path);
  GsfOutfile* ole = gsf_outfile_msole_new(file);
  GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
  gsf_output_write(child, stream.size(), stream.data());
  // The child must be closed before its container, which writes out the directory when it closes.
  gsf_output_close(child);
  g_object_unref(child);
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  g_object_unref(file);
}

struct BiffRecord {
  std::uint16_t type;
  // Counted from the start of the whole stream even when splitting began at a later `from`; the
  // data starts 4 bytes on.
  std::size_t offset;  // of the header in the stream
  std::vector<std::uint8_t> data;
};

// `from` must fall on a record header. One to three bytes left at the end are ignored, but a
// length reaching past `to` throws.
inline std::vector<BiffRecord> SplitRecords(const std::vector<std::uint8_t>& s, std::size_t from = 0,
                                            std::size_t to = SIZE_MAX) {
  std::vector<BiffRecord> out;
  std::size_t i = from;
  to = std::min(to, s.size());
  while (i + 4 <= to) {
    const std::uint16_t t = U16(s, i);
    const std::uint16_t l = U16(s, i + 2);
    if (i + 4 + l > to) throw std::runtime_error("record runs past the end");
    out.push_back({t, i, std::vector<std::uint8_t>(s.begin() + i + 4, s.begin() + i + 4 + l)});
    // A record at 10 with length 2 has its data at 14 and 15, and the next header at 16.
    i += 4 + l;
  }
  return out;
}

// One line per OfficeArt record: type, version, instance; leaves with their
// bytes (FOPT as its properties, sorted). Container lengths are checked
// against their children rather than printed, so two drawings that differ
// only in the size of an FOPT compare equal except for that FOPT.
inline void DumpOfficeArt(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to, int depth,
                          std::ostringstream& out, const std::vector<std::uint16_t>& skipProps) {
  std::size_t i = from;
  while (i + 8 <= to) {
    const std::uint16_t vi = U16(b, i);
    const std::uint16_t type = U16(b, i + 2);
    const std::uint32_t len = U32(b, i + 4);
    // The low 4 bits are the version, the upper 12 the instance: 0x0012 gives version 2, instance
    // 1.
    const int ver = vi & 0xF;
    const int inst = vi >> 4;
    if (i + 8 + len > to) {
      out << std::string(depth * 2, ' ') << "overrun at " << i << "\n";
      // Ends this level only; the caller goes on after the enclosing record.
      return;
    }
    out << std::string(depth * 2, ' ') << std::hex << type << " v" << ver << " i" << inst << std::dec;
    if (ver == 0xF) {
      out << "\n";
      DumpOfficeArt(b, i + 8, i + 8 + len, depth + 1, out, skipProps);
    } else if (type == 0xF007 && len >= 36) {
      // FBSE: its fields, then the blip it embeds.
      out << " :";
      for (std::uint32_t k = 0; k < 36; ++k) {
        static const char* d = "0123456789abcdef";
        out << d[b[i + 8 + k] >> 4] << d[b[i + 8 + k] & 15];
      }
      out << "\n";
      DumpOfficeArt(b, i + 8 + 36, i + 8 + len, depth + 1, out, skipProps);
    } else if (type == 0xF00B) {
      std::map<std::uint16_t, std::uint32_t> props;
      // Six bytes per entry, id then value. The map sorts by id, so storage order does not matter,
      // and a repeated id keeps its last value.
      for (std::size_t k = 0; k + 6 <= len; k += 6) props[U16(b, i + 8 + k)] = U32(b, i + 10 + k);
      for (auto [id, v] : props) {
        bool skip = false;
        // The top two bits of an id are flags, so 0x4104 matches a skip entry of 0x0104; the
        // printed id keeps them.
        for (auto s : skipProps) skip = skip || (id & 0x3FFF) == s;
        if (!skip) out << " " << std::hex << id << "=" << v << std::dec;
      }
      out << "\n";
    } else {
      out << " :";
      // Neither the length nor anything after byte 64 is printed, so leaves differing only there
      // dump the same.
      for (std::uint32_t k = 0; k < len && k < 64; ++k) {
        static const char* d = "0123456789abcdef";
        out << d[b[i + 8 + k] >> 4] << d[b[i + 8 + k] & 15];
      }
      out << "\n";
    }
    i += 8 + len;
  }
}

inline std::string DumpOfficeArt(const std::vector<std::uint8_t>& b, const std::vector<std::uint16_t>& skipProps = {}) {
  std::ostringstream out;
  DumpOfficeArt(b, 0, b.size(), 0, out, skipProps);
  return out.str();
}

}  // namespace tavolen::spreadsheet::xls::testing
