// Writing compound files through libgsf's OLE2 writer, one stream at a
// time, and copying the entries of an existing file.

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include "platform/file_error.h"
#include "spreadsheet/cfb/cfb_common.h"
#include "spreadsheet/cfb/compound_file.h"

namespace tavolen::spreadsheet::cfb {
namespace {

using namespace detail;

class GsfCompoundFileWriter;

// A handle with no writing logic of its own: Write passes to the writer's WriteTo, which checks
// and updates the fields here. They are public for that reason.
class GsfStreamSink final : public StreamSink {
 public:
  GsfStreamSink(GsfCompoundFileWriter& writer, GsfOutput* output, std::string path)
      : writer_(writer), output_(output), path_(std::move(path)) {}
  void Write(const void* data, std::size_t size) override;

  GsfCompoundFileWriter& writer_;
  GsfOutput* output_;  // owned by the writer; null once finished
  std::string path_;
  // Bytes accepted so far, which WriteTo holds against the size limit.
  std::uint64_t written_ = 0;
};

// Data passes from the current stream through root_ to sink_ and from there to file_. At most one
// stream is open at a time, while storages stay open until the end. They must be closed in the
// order stream, storages, root, sink, file, which both Close and the destructor follow.
class GsfCompoundFileWriter final : public CompoundFileWriter {
 public:
  explicit GsfCompoundFileWriter(std::string path) : path_(std::move(path)) {}
  // On a stream that stays the caller's: flushed at the close, never closed.
  GsfCompoundFileWriter(std::FILE* file, std::string displayName)
      : path_(std::move(displayName)), file_(file), ownsFile_(false) {}

  ~GsfCompoundFileWriter() override {
    // Abandoned: close what is open without reporting anything.
    if (root_) {
      // Passing false keeps FinishStream from throwing, which a destructor must not do.
      FinishStream(false);
      CloseStorages();
      gsf_output_close(GSF_OUTPUT(root_));
      g_object_unref(root_);
    }
    // Tested apart from root_, because Create can fail after making the sink but before making the
    // root.
    if (sink_) {
      if (!gsf_output_is_closed(sink_)) gsf_output_close(sink_);
      g_object_unref(sink_);
    }
    // Close sets file_ to null once it is done with it, so the file is not closed twice.
    if (file_ && ownsFile_) std::fclose(file_);
  }

  void Create() {
    if (ownsFile_) {
      file_ = std::fopen(path_.c_str(), "wb");
      if (!file_) {
        // Saved at once, before another library call can change errno.
        const int err = errno;
        if (platform::IsDiskFull(err)) platform::FailDiskFull(platform::FolderOf(path_));
        Fail("ファイル" + Quoted(path_) + "を作成できません。" + SystemErrorText(err));
      }
      // Has to come before any other operation on the stream.
      std::setvbuf(file_, nullptr, _IOFBF, kCopyChunk);
    }
    // TRUE keeps the FILE open when the sink closes, so that Close can check the result of fclose
    // or fflush itself.
    sink_ = gsf_output_stdio_new_FILE(path_.c_str(), file_, TRUE);
    if (!sink_) Fail("ファイル" + Quoted(path_) + "を作成できません。");
    root_ = gsf_outfile_msole_new(sink_);
    if (!root_) Fail("ファイル" + Quoted(path_) + "を作成できません。");
    CheckSink();
  }

  const std::string& Path() const override { return path_; }

  void CreateStorage(const std::string& path, const Clsid& clsid) override {
    CheckOpen();
    FinishStream();
    GsfOutfile* storage = Storage(path, true);
    // An all-zero id leaves one set earlier in place, while SetRootClsid below stores whatever it
    // is given.
    if (clsid != Clsid{}) gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(storage), clsid.data());
  }

  void SetRootClsid(const Clsid& clsid) override {
    CheckOpen();
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root_), clsid.data());
  }

  StreamSink& OpenStream(const std::string& path) override {
    CheckOpen();
    FinishStream();
    // "_VBA_PROJECT_CUR/VBA/dir" splits into the parent "_VBA_PROJECT_CUR/VBA" and the name "dir";
    // a path without '/' has an empty parent, meaning the root.
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Checked before Storage is called, so a bad stream name leaves no new parent storages behind.
    if (!ValidName(name)) FailName(name);
    GsfOutfile* dir = parent.empty() ? root_ : Storage(parent, false);
    ClaimName(parent, name, path);
    GsfOutput* stream = gsf_outfile_new_child(dir, name.c_str(), FALSE);
    if (!stream) FailName(name);
    // Sinks are kept until the writer is destroyed. A late Write through an old reference
    // therefore reaches the check in WriteTo instead of freed memory.
    sinks_.push_back(std::make_unique<GsfStreamSink>(*this, stream, path));
    current_ = sinks_.back().get();
    return *current_;
  }

  void Close() override {
    // A failed close stays failed: a retry must not look like success.
    if (failed_) Fail("ファイル" + Quoted(path_) + "への書き込みは失敗しています。");
    if (closed_) return;
    closed_ = true;
    // May throw on a write failure. root_, sink_ and file_ are then still set, and the destructor
    // releases them.
    FinishStream();
    CloseStorages();
    const bool rootOk = gsf_output_close(GSF_OUTPUT(root_));
    g_object_unref(root_);
    root_ = nullptr;
    // Closing the root closes (flushes) the sink too; the FILE stays ours.
    int err = SinkErrno();
    // Asks first, since the sink must not be closed a second time.
    const bool sinkOk = gsf_output_is_closed(sink_) || gsf_output_close(sink_);
    if (!err) err = SinkErrno();
    g_object_unref(sink_);
    sink_ = nullptr;
    // A close that failed without leaving an error code still has to count as a failure.
    if (!err && (!rootOk || !sinkOk)) err = EIO;
    // Durability is the business of whoever puts the file in place.
    if (ownsFile_) {
      // fclose writes out what is left in the buffer, so a full disk may show up only here. An
      // earlier error is kept, being closer to the cause.
      if (std::fclose(file_) != 0 && !err) err = errno;
    } else if (std::fflush(file_) != 0 && !err) {
      err = errno != 0 ? errno : EIO;
    }
    file_ = nullptr;
    if (err) {
      // Makes a second Close fail at its first test instead of returning quietly because closed_
      // is set.
      failed_ = true;
      FailWrite(err);
    }
  }

  // Called by the current stream's sink.
  void WriteTo(GsfStreamSink& sink, const void* data, std::size_t size) {
    // Refuses a sink whose stream was finished by a later OpenStream, CreateStorage or Close. This
    // comes before the size test, so even an empty write to such a sink fails.
    if (failed_ || closed_ || sink.output_ == nullptr || &sink != current_)
      Fail("ファイル" + Quoted(path_) + "のストリーム" + Quoted(sink.path_) + "は書き込みを終えています。");
    if (size == 0) return;
    // Written as a subtraction so that nothing overflows: written_ never exceeds the limit. With a
    // limit of 100 and 90 written, 20 more bytes fail because 20 > 10.
    if (size > kMaxStreamSize - sink.written_) {
      // The stream would be incomplete, so Close must not be able to finish the file as if it were
      // whole.
      failed_ = true;
      Fail("ファイル" + Quoted(path_) + "のストリーム" + Quoted(sink.path_) + "が大きすぎます (4 GB 以上)。");
    }
    const auto* bytes = static_cast<const guint8*>(data);
    while (size > 0) {
      // gsf_output_write takes the size as size_t but keeps offsets signed.
      const std::size_t n = std::min<std::size_t>(size, 1u << 30);
      // The result is not looked at; CheckSink picks up the error from the sink after each piece.
      // A write of 2.5 GiB goes out as 1, 1 and 0.5 GiB.
      gsf_output_write(sink.output_, n, bytes);
      sink.written_ += n;
      bytes += n;
      size -= n;
      CheckSink();
    }
  }

 private:
  void CheckOpen() const {
    if (closed_) Fail("ファイル" + Quoted(path_) + "は既に閉じられています。");
    if (failed_) Fail("ファイル" + Quoted(path_) + "への書き込みは失敗しています。");
  }

  // Returns 0 when the sink has no error. An error with code 0 becomes EIO, so that it cannot be
  // mistaken for success.
  int SinkErrno() const {
    const GError* e = sink_ ? gsf_output_error(sink_) : nullptr;
    if (!e) return 0;
    return e->code != 0 ? e->code : EIO;
  }

  void CheckSink() {
    if (int err = SinkErrno()) {
      failed_ = true;
      FailWrite(err);
    }
  }

  [[noreturn]] void FailWrite(int err) const {
    if (platform::IsDiskFull(err)) platform::FailDiskFull(platform::FolderOf(path_));
    Fail("ファイル" + Quoted(path_) + "に書き込めません。" + SystemErrorText(err));
  }

  [[noreturn]] void FailName(const std::string& name) const {
    Fail("ファイル" + Quoted(path_) + "に名前" + Quoted(name) +
         "のストリームまたはストレージは作れません (名前は 1～31 文字で、/ \\ : ! を含まないこと)。");
  }

  void FinishStream(bool report = true) {
    if (!current_) return;
    GsfOutput* out = current_->output_;
    // Both pointers are cleared before anything can throw, so the destructor's own call finds no
    // stream and does not release it twice.
    current_->output_ = nullptr;
    current_ = nullptr;
    gsf_output_close(out);
    g_object_unref(out);
    if (report) CheckSink();
  }

  void CloseStorages() {
    // Children were created after their parents: close in reverse.
    for (auto it = storageOrder_.rbegin(); it != storageOrder_.rend(); ++it) {
      GsfOutput* s = GSF_OUTPUT(*it);
      if (!gsf_output_is_closed(s)) gsf_output_close(s);
      g_object_unref(s);
    }
    // The pointers in both containers are released by now; clearing them also makes a second call
    // do nothing.
    storageOrder_.clear();
    storages_.clear();
  }

  // Reserves a name in a storage; names compare without regard to case.
  void ClaimName(const std::string& parent, const std::string& name, const std::string& path) {
    // Streams and storages share one set for each parent, so neither can take the other's name.
    // "Workbook" and "WORKBOOK" have the same key and collide.
    if (!names_[parent].insert(UpperKey(name)).second)
      Fail("ファイル" + Quoted(path_) + "に" + Quoted(path) + "が二度作られました。");
  }

  // The storage at path, created with its parents when `create` (or when
  // missing as a parent of a new entry).
  GsfOutfile* Storage(const std::string& path, bool explicitCreate) {
    if (path.empty()) return root_;
    // The lookup is by exact spelling. With "ABC" present, asking for "abc" misses here and then
    // fails in ClaimName instead of making a second storage.
    auto it = storages_.find(path);
    if (it != storages_.end()) return it->second;
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!ValidName(name)) FailName(name);
    // Recursion makes the parents first: "a/b/c" creates "a", then "a/b", then "a/b/c".
    // storageOrder_ gets them in that order, which CloseStorages relies on.
    GsfOutfile* dir = Storage(parent, explicitCreate);
    ClaimName(parent, name, path);
    GsfOutput* child = gsf_outfile_new_child(dir, name.c_str(), TRUE);
    if (!child) FailName(name);
    GsfOutfile* storage = GSF_OUTFILE(child);
    storages_.emplace(path, storage);
    storageOrder_.push_back(storage);
    return storage;
  }

  std::string path_;
  std::FILE* file_ = nullptr;
  bool ownsFile_ = true;
  GsfOutput* sink_ = nullptr;
  GsfOutfile* root_ = nullptr;
  std::map<std::string, GsfOutfile*> storages_;
  std::vector<GsfOutfile*> storageOrder_;
  std::map<std::string, std::set<std::string>> names_;
  std::vector<std::unique_ptr<GsfStreamSink>> sinks_;
  GsfStreamSink* current_ = nullptr;
  bool closed_ = false;
  bool failed_ = false;
};

void GsfStreamSink::Write(const void* data, std::size_t size) { writer_.WriteTo(*this, data, size); }

}  // namespace

std::unique_ptr<CompoundFileWriter> CompoundFileWriter::Create(const std::string& path) {
  SilenceLibgsf();
  auto writer = std::make_unique<GsfCompoundFileWriter>(path);
  // If this throws, the writer is destroyed and closes whatever was already opened.
  writer->Create();
  return writer;
}

std::unique_ptr<CompoundFileWriter> CompoundFileWriter::Create(std::FILE* file, const std::string& displayName) {
  SilenceLibgsf();
  auto writer = std::make_unique<GsfCompoundFileWriter>(file, displayName);
  // On a failure here the caller's file stays open, because ownsFile_ is false.
  writer->Create();
  return writer;
}

void CopyAllExcept(const CompoundFileReader& reader, CompoundFileWriter& writer,
                   const std::vector<std::string>& skipPaths) {
  const std::set<std::string> skip(skipPaths.begin(), skipPaths.end());
  // A path is skipped when it, or a storage above it, is named.
  auto skipped = [&skip](const std::string& path) {
    if (skip.count(path)) return true;
    // Tries each storage above the entry from the top down: for "A/B/C" first "A", then "A/B".
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      if (skip.count(path.substr(0, slash))) return true;
    return false;
  };
  writer.SetRootClsid(reader.RootClsid());
  std::vector<std::uint8_t> buffer;
  for (const Entry& entry : reader.Entries()) {
    if (skipped(entry.path)) continue;
    if (entry.kind == EntryKind::kStorage) {
      writer.CreateStorage(entry.path, entry.clsid);
      continue;
    }
    auto in = reader.OpenStream(entry.path);
    // This finishes the stream copied before it. The last one stays open until the caller adds
    // something else or closes the writer.
    StreamSink& out = writer.OpenStream(entry.path);
    buffer.resize(kCopyChunk);
    std::uint64_t copied = 0;
    while (std::size_t n = in->Read(buffer.data(), buffer.size())) {
      out.Write(buffer.data(), n);
      copied += n;
    }
    // Compares with the size recorded when the directory was listed, so a short copy is an error
    // and not a silently cut stream.
    if (copied != entry.size) FailStreamData(reader.Path(), entry.path);
  }
}

}  // namespace tavolen::spreadsheet::cfb
