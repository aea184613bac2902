#include "spreadsheet/xlsx/zip_package.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "platform/file_error.h"
#include "platform/file_position.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// A part name as packages spell it: segments joined by "/", none empty (but
// a folder entry's last), none "." or "..", no backslash, no leading "/".
bool IsPartName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  std::size_t start = 0;
  while (start < name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::size_t end = slash == std::string::npos ? name.size() : slash;
    const std::string_view segment(name.data() + start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

std::string LowerAscii(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

// What libzip's error code says, in the program's words (libzip's own
// texts are English).
std::string ZipErrorText(int code) {
  switch (code) {
    case ZIP_ER_OK: return "エラーはありません";
    case ZIP_ER_MULTIDISK: return "複数のディスクに分けられた ZIP には対応していません";
    case ZIP_ER_RENAME: return "一時ファイルの名前を変えられません";
    case ZIP_ER_CLOSE: return "ZIP を閉じられません";
    case ZIP_ER_SEEK: return "ファイルの中の位置を移せません";
    case ZIP_ER_READ: return "読み込みに失敗しました";
    case ZIP_ER_WRITE: return "書き込みに失敗しました";
    case ZIP_ER_CRC: return "データの検査値 (CRC) が一致しません";
    case ZIP_ER_ZIPCLOSED: return "元の ZIP が閉じられています";
    case ZIP_ER_NOENT: return "その部品はありません";
    case ZIP_ER_EXISTS: return "同じ名前の部品がすでにあります";
    case ZIP_ER_OPEN: return "ファイルを開けません";
    case ZIP_ER_TMPOPEN: return "一時ファイルを作れません";
    case ZIP_ER_ZLIB: return "圧縮データが壊れています";
    case ZIP_ER_MEMORY: return "メモリが不足しています";
    case ZIP_ER_CHANGED: return "部品が変更されています";
    case ZIP_ER_COMPNOTSUPP: return "サポートされていない圧縮方式です";
    case ZIP_ER_EOF: return "ファイルが途中で切れています";
    case ZIP_ER_INVAL: return "引数が正しくありません";
    case ZIP_ER_NOZIP: return "ZIP 形式のファイルではないか、途中で切れています";
    case ZIP_ER_INTERNAL: return "ZIP の処理の内部エラーです";
    case ZIP_ER_INCONS: return "ZIP の構造が正しくありません";
    case ZIP_ER_REMOVE: return "ファイルを削除できません";
    case ZIP_ER_DELETED: return "部品は削除されています";
    case ZIP_ER_ENCRNOTSUPP: return "サポートされていない暗号化方式です";
    case ZIP_ER_RDONLY: return "読み取り専用の ZIP です";
    case ZIP_ER_NOPASSWD: return "パスワードで保護されています";
    case ZIP_ER_WRONGPASSWD: return "パスワードが違います";
    case ZIP_ER_OPNOTSUPP: return "その操作には対応していません";
    case ZIP_ER_INUSE: return "使用中です";
    case ZIP_ER_TELL: return "ファイルの中の位置がわかりません";
    case ZIP_ER_COMPRESSED_DATA: return "圧縮データが正しくありません";
    case ZIP_ER_CANCELLED: return "操作が取り消されました";
    default: return "ZIP のエラー " + std::to_string(code) + " が発生しました";
  }
}

// A libzip failure as the program reports it: memory running out (libzip's
// own or zlib's) is 7, a
// disk that is full 61 naming `folder` (when the failure is a write's), and
// anything else AppError 1004 of `where` followed by the text of the code
// and `after`. `damaged`: the failure is in the opened file's own bytes.
[[noreturn]] void FailZip(const zip_error_t* error, const std::string& where, const std::string& after,
                          bool damaged, const std::string& folder = std::string()) {
  const int code = error ? zip_error_code_zip(error) : ZIP_ER_INTERNAL;
  // zlib's Z_MEM_ERROR: the inflater or deflater found no memory.
  constexpr int kZlibMemoryError = -4;
  if (code == ZIP_ER_MEMORY || (code == ZIP_ER_ZLIB && zip_error_code_system(error) == kZlibMemoryError)) {
    throw AppError(error_code::kOutOfMemory, kOutOfMemoryText);
  }
  if (error && zip_error_system_type(error) == ZIP_ET_SYS && !folder.empty() &&
      platform::IsDiskFull(zip_error_code_system(error))) {
    platform::FailDiskFull(folder);
  }
  throw AppError(error_code::kApplicationDefined, where + ZipErrorText(code) + after,
                 damaged ? ErrorKind::kOpenedFile : ErrorKind::kPlain);
}

[[noreturn]] void FailZipCode(int code, const std::string& where, const std::string& after, bool damaged) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  try {
    FailZip(&e, where, after, damaged);
  } catch (...) {
    zip_error_fini(&e);
    throw;
  }
}

// A failure in the bytes of the opened package.
[[noreturn]] void FailDamaged(const std::string& description) {
  throw AppError(error_code::kApplicationDefined, description, ErrorKind::kOpenedFile);
}

}  // namespace

FileKind SniffFile(const std::string& path) {
  // Only a regular file is looked into: a named pipe or a device would be
  // waited on or read for ever.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return FileKind::kOther;
  std::ifstream in(path, std::ios::binary);
  unsigned char head[8] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) {
    // A file shorter than the head can still be an empty ZIP archive.
    const auto got = in.gcount();
    if (got >= 4 && head[0] == 'P' && head[1] == 'K') return FileKind::kZip;
    return FileKind::kOther;
  }
  if (head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5 || head[2] == 7) &&
      (head[3] == 4 || head[3] == 6 || head[3] == 8)) {
    return FileKind::kZip;
  }
  static const unsigned char kCfb[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (std::memcmp(head, kCfb, 8) == 0) return FileKind::kCompoundFile;
  return FileKind::kOther;
}

// ---- reader -----------------------------------------------------------------

std::unique_ptr<PackageReader> PackageReader::Open(const std::string& path, const std::string& displayName) {
  const std::string f = "ファイル" + Quoted(displayName);
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!z) FailZipCode(code, f + "を開けません。", "。ファイルが壊れています。", true);
  std::unique_ptr<PackageReader> r(new PackageReader);
  r->zip_ = z;
  r->displayName_ = displayName;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  if (n < 0 || static_cast<std::uint64_t>(n) > kMaxParts) {
    FailDamaged(f + "は部品が多すぎる (" + std::to_string(kMaxParts) + " まで) ため開けません。");
  }
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      FailDamaged(f + "の ZIP の目次が壊れています。");
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      FailDamaged(f + "の部品" + Quoted(st.name) + "はパスワードで暗号化されているため開けません。");
    }
    ZipEntry e;
    e.name = st.name;
    // A name that is no part name (absolute, with a backslash, "." or ".."
    // segments, empty segments) or that names a part twice would make the
    // saved package one that no reader accepts.
    if (!IsPartName(e.name)) {
      FailDamaged(f + "の部品名" + Quoted(e.name) + "は部品の名前として正しくありません。ファイルが壊れています。");
    }
    if (const auto [at, added] = r->byLowerName_.emplace(LowerAscii(e.name), r->entries_.size()); !added) {
      FailDamaged(f + "の部品" + Quoted(r->entries_[at->second].name) + "と" + Quoted(e.name) +
           "は大文字と小文字しか違わない同じ名前です。ファイルが壊れています。");
    }
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    e.method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : ZIP_CM_STORE;
    e.mtime = (st.valid & ZIP_STAT_MTIME) ? static_cast<std::int64_t>(st.mtime) : 0;
    if (e.method != ZIP_CM_STORE && e.method != ZIP_CM_DEFLATE) {
      FailDamaged(f + "の部品" + Quoted(e.name) + "はサポートされていない方式で圧縮されています。");
    }
    if (e.size > kMaxPartBytes) {
      FailDamaged(f + "の部品" + Quoted(e.name) + "は展開すると " + std::to_string(e.size >> 20) +
           " MB になると宣言しています (" + std::to_string(kMaxPartBytes >> 20) +
           " MB まで)。ZIP 爆弾の疑いがあるため開けません。");
    }
    total += e.size;
    if (total > kMaxPackageBytes) {
      FailDamaged(f + "の部品は展開すると合わせて " + std::to_string(kMaxPackageBytes >> 30) +
           " GB を超えると宣言しています。ZIP 爆弾の疑いがあるため開けません。");
    }
    r->entries_.push_back(std::move(e));
  }
  return r;
}

PackageReader::~PackageReader() {
  if (zip_) zip_discard(zip_);
}

std::int64_t PackageReader::Find(const std::string& name) const {
  const auto at = byLowerName_.find(LowerAscii(name));
  return at == byLowerName_.end() ? -1 : static_cast<std::int64_t>(at->second);
}

std::string PackageReader::Read(const std::string& name) const {
  const std::int64_t i = Find(name);
  if (i < 0) FailDamaged("ファイル" + Quoted(displayName_) + "に部品" + Quoted(name) + "がありません。");
  return Read(i);
}

std::string PackageReader::Read(std::int64_t index) const {
  const ZipEntry& e = entries_.at(static_cast<std::size_t>(index));
  const std::string where = "ファイル" + Quoted(displayName_) + "の部品" + Quoted(e.name);
  if (e.size > kMaxXmlPartBytes) {
    FailDamaged(where + "は展開すると " + std::to_string((e.size + (1u << 20) - 1) >> 20) + " MB になり、大きすぎるため読み込めません (" +
         std::to_string(kMaxXmlPartBytes >> 20) + " MB まで)。");
  }
  if (xmlBytesRead_ + e.size > kMaxXmlBytes) {
    FailDamaged(where + "を読み込むと、読み込む部品が合わせて " + std::to_string(kMaxXmlBytes >> 20) +
         " MB を超えるため読み込めません。ブックが大きすぎます。");
  }
  xmlBytesRead_ += e.size;
  return Inflate(index);
}

std::string PackageReader::ReadPicture(std::int64_t index) const { return Inflate(index); }

std::string PackageReader::Inflate(std::int64_t index) const {
  const ZipEntry& e = entries_.at(static_cast<std::size_t>(index));
  const std::string where = "ファイル" + Quoted(displayName_) + "の部品" + Quoted(e.name);
  // The room first: running out of memory there leaves nothing open.
  std::string out;
  out.resize(static_cast<std::size_t>(e.size));
  zip_file_t* zf = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (!zf) FailZip(zip_get_error(zip_), where + "を読み込めません。", "。ファイルが壊れています。", true);
  std::uint64_t got = 0;
  std::string failure;
  // The inflated bytes' failures (damaged data, no memory for the inflater)
  // close the part and go through FailZip.
  auto failRead = [&] {
    zip_error_t error;
    zip_error_init(&error);
    const zip_error_t* of = zip_file_get_error(zf);
    zip_error_set(&error, zip_error_code_zip(of), zip_error_code_system(of));
    zip_fclose(zf);
    try {
      FailZip(&error, where + "を読み込めません (", ")。ファイルが壊れています。", true);
    } catch (...) {
      zip_error_fini(&error);
      throw;
    }
  };
  while (got < e.size) {
    const zip_int64_t k = zip_fread(zf, out.data() + got, e.size - got);
    if (k < 0) failRead();
    if (k == 0) break;
    got += static_cast<std::uint64_t>(k);
  }
  if (failure.empty() && got == e.size) {
    // Whatever inflates beyond the claimed size is a bomb or damage.
    char extra;
    const zip_int64_t k = zip_fread(zf, &extra, 1);
    if (k > 0) failure = "宣言より大きく展開されます";
    if (k < 0) failRead();
  }
  zip_fclose(zf);
  if (!failure.empty()) FailDamaged(where + "を読み込めません (" + failure + ")。ファイルが壊れています。");
  if (got != e.size) FailDamaged(where + "は途中で切れています。ファイルが壊れています。");
  return out;
}

// ---- writer -----------------------------------------------------------------

struct PackageWriter::Streamed {
  std::uint64_t size = 0;
  Producer produce;
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
  std::exception_ptr failure;
  zip_error_t error;
  Streamed() { zip_error_init(&error); }
  ~Streamed() { zip_error_fini(&error); }

  static zip_int64_t Callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<Streamed*>(user);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        // One picture at a time is held: read when libzip reaches its entry.
        s->bytes.clear();
        s->at = 0;
        try {
          s->bytes.reserve(static_cast<std::size_t>(s->size));
          s->produce([s](std::span<const std::uint8_t> chunk) { s->bytes.insert(s->bytes.end(), chunk.begin(), chunk.end()); });
        } catch (...) {
          s->failure = std::current_exception();
          zip_error_set(&s->error, ZIP_ER_READ, 0);
          return -1;
        }
        if (s->bytes.size() != s->size) {
          s->failure = std::make_exception_ptr(
              AppError(error_code::kApplicationDefined, "画像のバイト数が準備したときと異なります。"));
          zip_error_set(&s->error, ZIP_ER_READ, 0);
          return -1;
        }
        return 0;
      case ZIP_SOURCE_READ: {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), s->bytes.size() - s->at);
        std::memcpy(data, s->bytes.data() + s->at, n);
        s->at += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        std::vector<std::uint8_t>().swap(s->bytes);
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = s->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

// The archive's own bytes go to a stream: libzip writes the entries in
// order and goes back only to complete the local headers it has written.
struct PackageWriter::Output {
  std::FILE* file = nullptr;
  int writeError = 0;  // errno of the first failed write, seek or flush
  zip_error_t error;
  Output() { zip_error_init(&error); }
  ~Output() { zip_error_fini(&error); }

  static zip_int64_t Callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* o = static_cast<Output*>(user);
    switch (cmd) {
      case ZIP_SOURCE_STAT:
        // No archive there yet: libzip starts a new one.
        zip_error_set(&o->error, ZIP_ER_READ, ENOENT);
        return -1;
      case ZIP_SOURCE_BEGIN_WRITE:
      case ZIP_SOURCE_ROLLBACK_WRITE:
      case ZIP_SOURCE_REMOVE:
      case ZIP_SOURCE_FREE:
      case ZIP_SOURCE_OPEN:
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_READ:
        return 0;
      case ZIP_SOURCE_WRITE:
        if (std::fwrite(data, 1, static_cast<std::size_t>(len), o->file) != len) {
          if (o->writeError == 0) o->writeError = errno;
          zip_error_set(&o->error, ZIP_ER_WRITE, errno);
          return -1;
        }
        return static_cast<zip_int64_t>(len);
      case ZIP_SOURCE_SEEK_WRITE: {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &o->error);
        if (!args || !platform::SeekFile(o->file, args->offset, args->whence)) {
          if (o->writeError == 0) o->writeError = errno;
          zip_error_set(&o->error, ZIP_ER_SEEK, errno);
          return -1;
        }
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE: {
        const std::int64_t at = platform::TellFile(o->file);
        if (at < 0) {
          zip_error_set(&o->error, ZIP_ER_TELL, errno);
          return -1;
        }
        return static_cast<zip_int64_t>(at);
      }
      case ZIP_SOURCE_COMMIT_WRITE:
        if (std::fflush(o->file) != 0) {
          if (o->writeError == 0) o->writeError = errno;
          zip_error_set(&o->error, ZIP_ER_WRITE, errno);
          return -1;
        }
        return 0;
      case ZIP_SOURCE_SEEK:
      case ZIP_SOURCE_TELL:
        zip_error_set(&o->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&o->error, data, len);
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
      default:
        zip_error_set(&o->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

PackageWriter::PackageWriter(std::FILE* out, const std::string& displayName)
    : output_(std::make_unique<Output>()), displayName_(displayName) {
  output_->file = out;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_function_create(&Output::Callback, output_.get(), &err);
  if (src) {
    zip_ = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip_) zip_source_free(src);
  }
  if (!zip_) {
    try {
      FailZip(&err, "ファイル" + Quoted(displayName) + "を書き込めません。", "。", false);
    } catch (...) {
      zip_error_fini(&err);
      throw;
    }
  }
  zip_error_fini(&err);
}

PackageWriter::~PackageWriter() {
  if (zip_) zip_discard(zip_);
}

void PackageWriter::Check(zip_int64_t index, const std::string& name) {
  if (index < 0) {
    FailZip(zip_get_error(zip_), "ファイル" + Quoted(displayName_) + "に部品" + Quoted(name) + "を書き込めません。", "。",
            false);
  }
}

namespace {

// New entries carry the first time a ZIP entry can hold (1 January 1980,
// 00:00, as the spreadsheet application writes its parts), so that a ledger
// is byte for byte the same from one run to the next.
void SetFixedTime(zip_t* zip, zip_int64_t index) {
  std::tm first{};
  first.tm_year = 80;
  first.tm_mon = 0;
  first.tm_mday = 1;
  first.tm_isdst = -1;
  zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), std::mktime(&first), 0);
}

}  // namespace

void PackageWriter::Copy(const PackageReader& from, std::int64_t index) {
  const ZipEntry& e = from.entries().at(static_cast<std::size_t>(index));
  zip_source_t* src =
      zip_source_zip(zip_, from.handle(), static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED, 0, -1);
  if (!src) Check(-1, e.name);
  const zip_int64_t i = zip_file_add(zip_, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (i < 0) zip_source_free(src);
  Check(i, e.name);
  // The same method, so libzip copies the compressed bytes instead of
  // compressing them again.
  zip_set_file_compression(zip_, static_cast<zip_uint64_t>(i), e.method, 0);
  if (e.mtime) {
    zip_file_set_mtime(zip_, static_cast<zip_uint64_t>(i), static_cast<time_t>(e.mtime), 0);
  } else {
    SetFixedTime(zip_, i);
  }
}

void PackageWriter::AddDeflated(const std::string& name, std::string bytes) {
  buffers_.push_back(std::make_unique<std::string>(std::move(bytes)));
  const std::string& b = *buffers_.back();
  zip_source_t* src = zip_source_buffer(zip_, b.data(), b.size(), 0);
  if (!src) Check(-1, name);
  const zip_int64_t i = zip_file_add(zip_, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (i < 0) zip_source_free(src);
  Check(i, name);
  zip_set_file_compression(zip_, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 6);
  SetFixedTime(zip_, i);
}

void PackageWriter::AddStored(const std::string& name, std::uint64_t size, Producer produce) {
  auto s = std::make_unique<Streamed>();
  s->size = size;
  s->produce = std::move(produce);
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_function(zip_, &Streamed::Callback, s.get());
  zip_error_fini(&err);
  if (!src) Check(-1, name);
  const zip_int64_t i = zip_file_add(zip_, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (i < 0) zip_source_free(src);
  Check(i, name);
  zip_set_file_compression(zip_, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  SetFixedTime(zip_, i);
  streamed_.push_back(std::move(s));
}

void PackageWriter::Close() {
  if (zip_close(zip_) == 0) {
    zip_ = nullptr;
    return;
  }
  for (const auto& s : streamed_) {
    if (s->failure) std::rethrow_exception(s->failure);
  }
  // The archive's own writes keep their errno: a full disk is the folder's.
  if (platform::IsDiskFull(output_->writeError)) platform::FailDiskFull(platform::FolderOf(displayName_));
  FailZip(zip_get_error(zip_), "ファイル" + Quoted(displayName_) + "を書き込めません。", "。", false,
          platform::FolderOf(displayName_));
}

}  // namespace tavolen::spreadsheet::xlsx
