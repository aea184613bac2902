// Reading compound files through libgsf's OLE2 reader, after the file-type
// and structure checks.

#include <gsf/gsf-infile-impl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "platform/file_error.h"
#include "platform/file_read.h"
#include "spreadsheet/cfb/cfb_common.h"
#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/cfb/file_type.h"
#include "spreadsheet/cfb/structure_check.h"

namespace tavolen::spreadsheet::cfb {
namespace {

using namespace detail;

// libgsf's public child lookups print a warning on failure; the class method
// reports the same through the error argument alone.
InputPtr ChildByIndex(GsfInfile* dir, int i) {
  // A null result stands both for a reported error and for a child that is not there, so callers
  // need only one test.
  GError* err = nullptr;
  auto* klass = G_TYPE_INSTANCE_GET_CLASS(dir, GSF_INFILE_TYPE, GsfInfileClass);
  GsfInput* child = klass->child_by_index(dir, i, &err);
  if (err) {
    g_error_free(err);
    // A child handed back along with an error still carries a reference, which would leak if it
    // were not dropped here.
    if (child) g_object_unref(child);
    return nullptr;
  }
  return InputPtr(child);
}

// Looks a child up by its name, handling errors as ChildByIndex does. Open calls it once for each
// component of a path.
InputPtr ChildByName(GsfInfile* dir, const char* name) {
  GError* err = nullptr;
  auto* klass = G_TYPE_INSTANCE_GET_CLASS(dir, GSF_INFILE_TYPE, GsfInfileClass);
  GsfInput* child = klass->child_by_name(dir, name, &err);
  if (err) {
    g_error_free(err);
    if (child) g_object_unref(child);
    return nullptr;
  }
  return InputPtr(child);
}

// Cuts the path at every '/' and keeps empty parts: "a/b" gives "a" and "b", "a/" gives "a" and
// "", and the empty path gives one empty part. The loop condition uses <= so that the empty part
// after a trailing '/' is still added.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The read position lives in the libgsf input, so nothing else has to be kept in step with it. The
// file name and path are kept for the error text only.
class GsfStreamReader final : public StreamReader {
 public:
  GsfStreamReader(InputPtr input, std::string file, std::string path)
      : input_(std::move(input)), file_(std::move(file)), path_(std::move(path)) {}

  std::uint64_t Size() const override { return static_cast<std::uint64_t>(gsf_input_size(input_.get())); }

  // Cuts the request down to what is left, because gsf_input_read fails instead of reading short.
  // With 10 bytes left and a size of 4096 it reads and returns 10, and the next call returns 0.
  std::size_t Read(void* data, std::size_t size) override {
    const gsf_off_t left = gsf_input_remaining(input_.get());
    if (left <= 0 || size == 0) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<gsf_off_t>(left, static_cast<gsf_off_t>(size)));
    // The range lies within the stream's stated size, so a null result means unreadable data and
    // is reported as an error, not as the end of the stream.
    if (!gsf_input_read(input_.get(), n, static_cast<guint8*>(data))) FailStreamData(file_, path_);
    return n;
  }

 private:
  InputPtr input_;
  std::string file_;
  std::string path_;
};

// The constructor only stores what it is given; Load does the checking and fills root_,
// rootClsid_, entries_ and index_. After that the public methods are const and work from those
// fields, so Load must have succeeded before any of them is called.
class GsfCompoundFileReader final : public CompoundFileReader {
 public:
  GsfCompoundFileReader(std::string path, InputPtr source, std::vector<std::uint8_t> memory)
      : path_(std::move(path)), memory_(std::move(memory)), source_(std::move(source)) {}

  // Goes from the cheapest test to the dearest: size, signature, structure check, libgsf, and last
  // the listing of all entries. A failure at any step leaves by exception, so OpenInput never
  // returns a half-loaded reader.
  void Load() {
    std::uint8_t head[4096];
    const std::size_t headSize =
        static_cast<std::size_t>(std::min<gsf_off_t>(gsf_input_size(source_.get()), sizeof head));
    if (headSize == 0)
      FailOpened("ファイル" + Quoted(path_) + "は空です (0 バイト)。Excel 97-2003 形式 (.xls) のブックではありません。");
    // The two calls report failure in opposite ways: gsf_input_seek returns true when it fails,
    // gsf_input_read returns null.
    if (gsf_input_seek(source_.get(), 0, G_SEEK_SET) || !gsf_input_read(source_.get(), headSize, head))
      FailOpened("ファイル" + Quoted(path_) + "を読み込めません。" + SystemErrorText(EIO));
    // The length is tested first because only headSize bytes of head were filled; a shorter file
    // must not reach the memcmp.
    if (headSize < sizeof kSignature || std::memcmp(head, kSignature, sizeof kSignature) != 0)
      FailNotCompound(path_, head, headSize);

    // Runs before libgsf parses anything. The two failing cases have no break, so their Fail
    // functions must not return.
    switch (CheckStructure(source_.get())) {
      case Verdict::kOk:
        break;
      case Verdict::kTruncated:
        FailTruncated(path_);
      case Verdict::kDamaged:
        FailDamaged(path_);
    }
    // libgsf is to start from the beginning, wherever the checks left the position.
    gsf_input_seek(source_.get(), 0, G_SEEK_SET);
    GError* err = nullptr;
    // The text of libgsf's error is dropped; a null root alone decides, and the user gets the
    // general message about a damaged file.
    GsfInfile* root = gsf_infile_msole_new(source_.get(), &err);
    if (err) g_error_free(err);
    if (!root) FailDamaged(path_);
    root_.reset(GSF_INPUT(root));
    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(root), rootClsid_.data());
    // The empty prefix gives top-level entries a path without a leading '/'.
    ListStorage(root, "");
  }

  const std::string& Path() const override { return path_; }
  const std::vector<Entry>& Entries() const override { return entries_; }
  Clsid RootClsid() const override { return rootClsid_; }

  // Paths are matched exactly, letter case included: "workbook" does not find "Workbook", although
  // ListStorage would refuse the two side by side in one storage.
  bool HasStream(const std::string& path) const override {
    auto it = index_.find(path);
    return it != index_.end() && entries_[it->second].kind == EntryKind::kStream;
  }
  bool HasStorage(const std::string& path) const override {
    auto it = index_.find(path);
    return it != index_.end() && entries_[it->second].kind == EntryKind::kStorage;
  }

  std::vector<std::uint8_t> ReadStream(const std::string& path) const override {
    auto stream = OpenStream(path);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(stream->Size()));
    std::size_t done = 0;
    while (done < data.size()) {
      const std::size_t n = stream->Read(data.data() + done, data.size() - done);
      // Without this test a stream that ends before its stated size would keep the loop running
      // forever.
      if (n == 0) FailStreamData(path_, path);
      done += n;
    }
    return data;
  }

  // Unknown paths and storages are turned away first with one message, so a null from Open below
  // can be reported as unreadable data.
  std::unique_ptr<StreamReader> OpenStream(const std::string& path) const override {
    if (!HasStream(path)) FailOpened("ファイル" + Quoted(path_) + "にストリーム" + Quoted(path) + "がありません。");
    InputPtr input = Open(path);
    if (!input) FailStreamData(path_, path);
    return std::make_unique<GsfStreamReader>(std::move(input), path_, path);
  }

 private:
  // Every child of a storage, depth first, parents before children. Storage
  // nesting is bounded by the directory size the structure check allows.
  void ListStorage(GsfInfile* dir, const std::string& prefix) {
    const int n = gsf_infile_num_children(dir);
    std::set<std::string> names;
    for (int i = 0; i < n; ++i) {
      InputPtr child = ChildByIndex(dir, i);
      if (!child) FailDamaged(path_);
      const char* raw = gsf_input_name(child.get());
      // A std::string must not be built from a null pointer; a missing name becomes an empty one
      // and is refused below.
      const std::string name = raw ? raw : "";
      // Names are what paths are made of: an empty one, one with a character
      // the format forbids (/ \ : !) or one given twice in a storage (letter
      // case aside) cannot come from a sound file, and could not be written
      // back on saving.
      if (!ValidName(name) || !names.insert(UpperKey(name)).second) FailDamaged(path_);
      Entry entry;
      entry.path = prefix.empty() ? name : prefix + "/" + name;
      GsfInfile* childDir = GSF_INFILE(child.get());
      // libgsf gives -1 for an entry that cannot have children and 0 for an empty storage, so the
      // comparison with >= keeps an empty storage a storage.
      if (gsf_infile_num_children(childDir) >= 0) {
        entry.kind = EntryKind::kStorage;
        gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(childDir), entry.clsid.data());
      } else {
        entry.kind = EntryKind::kStream;
        entry.size = static_cast<std::uint64_t>(gsf_input_size(child.get()));
        // The last byte tells whether the stream's chain covers its size.
        std::uint8_t last;
        // The size test comes first because an empty stream has no last byte and size - 1 would
        // wrap around. For 5000 bytes the byte at offset 4999 is read.
        if (entry.size > 0 && (gsf_input_seek(child.get(), static_cast<gsf_off_t>(entry.size - 1), G_SEEK_SET) ||
                               !gsf_input_read(child.get(), 1, &last)))
          FailTruncated(path_);
      }
      // Must come before the push_back: the current count is the position the entry is about to
      // take.
      index_.emplace(entry.path, entries_.size());
      entries_.push_back(entry);
      if (entry.kind == EntryKind::kStorage) ListStorage(childDir, entry.path);  // a copy: entries_ grows
    }
  }

  // Walks down from the root one component at a time and returns null at the first one that is not
  // found.
  InputPtr Open(const std::string& path) const {
    const std::vector<std::string> parts = SplitPath(path);
    InputPtr current;
    for (const std::string& part : parts) {
      GsfInfile* dir = GSF_INFILE(current ? current.get() : root_.get());
      InputPtr child = ChildByName(dir, part.c_str());
      if (!child) return nullptr;
      current = std::move(child);
    }
    return current;
  }

  std::string path_;
  // Declared before source_ and root_, so it is destroyed after them and the bytes outlive the
  // inputs that read them.
  std::vector<std::uint8_t> memory_;  // backs source_ when reading from memory
  InputPtr source_;
  InputPtr root_;
  Clsid rootClsid_{};
  std::vector<Entry> entries_;
  // Maps a path to its position in entries_. Positions stay right while the vector grows during
  // the listing, where pointers would not.
  std::map<std::string, std::size_t> index_;
};

std::unique_ptr<CompoundFileReader> OpenInput(const std::string& name, InputPtr input,
                                              std::vector<std::uint8_t> memory) {
  auto reader = std::make_unique<GsfCompoundFileReader>(name, std::move(input), std::move(memory));
  reader->Load();
  return reader;
}

}  // namespace

std::unique_ptr<CompoundFileReader> CompoundFileReader::Open(const std::string& path) {
  SilenceLibgsf();
  int err = 0;
  std::FILE* f = platform::OpenRegularFileStream(path, err);  // never waits on a pipe
  if (!f) {
    // ENOTDIR means that something in the middle of the path is not a folder, so the file counts
    // as missing too.
    if (err == ENOENT || err == ENOTDIR) Fail("ファイル" + Quoted(path) + "が見つかりません。");
    if (err == EISDIR) Fail(Quoted(path) + "はフォルダーです。ファイルではありません。");
    if (err == platform::kNotRegularFile) Fail(Quoted(path) + "は通常のファイルではありません。");
    Fail("ファイル" + Quoted(path) + "を開けません。" + SystemErrorText(err));
  }
  // FALSE means the FILE is not kept open: it is closed along with the input, and this function
  // must not close it itself.
  GsfInput* input = gsf_input_stdio_new_FILE(path.c_str(), f, FALSE);  // takes f
  if (!input) Fail("ファイル" + Quoted(path) + "を開けません。");
  return OpenInput(path, InputPtr(input), {});
}

std::unique_ptr<CompoundFileReader> CompoundFileReader::OpenMemory(const void* data, std::size_t size,
                                                                   const std::string& displayName) {
  SilenceLibgsf();
  // The copy lets the caller free its buffer as soon as this returns. Null data is fine when size
  // is 0.
  std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(data),
                                 static_cast<const std::uint8_t*>(data) + size);
  // libgsf wants a non-null buffer even for no bytes.
  static const guint8 kNothing = 0;
  const guint8* bytes = copy.empty() ? &kNothing : copy.data();
  // FALSE tells libgsf not to free the buffer, which belongs to the vector or is the static byte.
  GsfInput* input = gsf_input_memory_new(bytes, static_cast<gsf_off_t>(copy.size()), FALSE);
  if (!input) Fail("ファイル" + Quoted(displayName) + "を開けません。");
  // Moving the vector hands over its heap buffer without relocating it, so the pointer libgsf
  // already holds stays valid inside the reader.
  return OpenInput(displayName, InputPtr(input), std::move(copy));
}

}  // namespace tavolen::spreadsheet::cfb
