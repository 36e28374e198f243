// Writing documents into the index.
#include "trvidx/index_writer.h"

#include <sys/stat.h>
#include <xapian.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "shards.h"
#include "stored_object.h"
#include "term_generator.h"
#include "terms.h"
#include "text_sample.h"
#include "word_forms.h"
#include "xapian_errors.h"

namespace trvidx {
namespace {

using platform::Result;
using platform::Status;

// The Status of the Xapian::Error being handled.
Status FromXapian(const Xapian::Error& e, const std::string& what) {
  return Status::Error(CodeOfCaughtFailure(), what + ": " + e.get_description());
}

// Files the index makes while one lives are the user's alone, whatever the
// process's umask: the index holds the titles, paths and words of every
// document.
class PrivateFiles {
 public:
  // umask sets the process-wide mask and returns the previous one, which is kept so the destructor
  // can put it back; while it is 077, a file asked for with mode 0666 is made 0600 and a directory
  // asked for with 0777 is made 0700.
  PrivateFiles() : old_(umask(077)) {}
  ~PrivateFiles() { umask(old_); }
  // Copies are deleted so that the saved mask is restored exactly once, by the one object that
  // changed it.
  PrivateFiles(const PrivateFiles&) = delete;
  PrivateFiles& operator=(const PrivateFiles&) = delete;

 private:
  mode_t old_;
};

// An index made before it was kept private is made so when opened.
void MakePrivate(const std::string& directory) {
  // Every filesystem call here takes an error_code, so a missing or unreadable directory makes
  // this return quietly instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_directory(directory, ec)) return;
  ::chmod(directory.c_str(), 0700);
  // Only files directly inside the directory are changed, not those in subdirectories; when the
  // iterator fails it equals the end iterator, so the loop does nothing.
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec))
    if (entry.is_regular_file(ec)) ::chmod(entry.path().c_str(), 0600);
}

// A stored text as a reply can carry it: control characters as blanks, at
// most cap bytes (CP1252 has one byte per character).
std::string StoredText(std::string_view text, size_t cap) {
  // substr keeps the whole text when it is shorter than cap, and cap counts bytes; bytes 0x00 to
  // 0x1F and 0x7F become spaces, so "a\tb\n" becomes "a b ".
  std::string out(text.substr(0, cap));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

// Unreadable objects are user metadata of the index, keyed by this prefix
// and the object's unique term; the value is "<modified>\n<handle bytes>"
// for a document without text, "<modified> <reason>\n<handle bytes>" for
// any other reason. Metadata commits with the documents, all or none.
constexpr char kUnreadablePrefix[] = "!unreadable:";

std::string UnreadableKey(uint32_t type, std::string_view handle) {
  return kUnreadablePrefix + UniqueTerm(type, handle);
}

// The object behind an unreadable mark: the type from the key, the stamp and
// handle from the value.
std::optional<IndexedObject> DecodeUnreadable(const std::string& key, const std::string& value) {
  // sizeof counts the array's terminating NUL, so subtracting one gives the prefix length; the
  // search for the colon starts after the prefix, which skips the prefix's own colon.
  const size_t head = sizeof kUnreadablePrefix - 1;  // then "Q<hex type>:"
  size_t colon = key.find(':', head);
  size_t newline = value.find('\n');
  if (key.size() < head + 2 || key[head] != 'Q' || colon == std::string::npos ||
      newline == std::string::npos)
    return std::nullopt;
  IndexedObject o;
  // A value without a reason means ERROR_BAD_FORMAT, the one reason MarkUnreadable leaves out.
  o.reason = platform::ERROR_BAD_FORMAT;
  const char* stop = value.data() + newline;
  // The type is hex between the 'Q' and the colon and must use every character in between; the
  // stamp is decimal and may stop at a space or at the first newline.
  auto [tend, terr] = std::from_chars(key.data() + head + 1, key.data() + colon, o.type, 16);
  auto [mend, merr] = std::from_chars(value.data(), stop, o.modified);
  if (terr != std::errc() || tend != key.data() + colon || merr != std::errc()) return std::nullopt;
  // When the stamp stops before the newline, a space and a decimal reason must fill the rest: "42
  // 7\nh1" gives stamp 42, reason 7 and handle "h1".
  if (mend != stop) {
    if (*mend != ' ') return std::nullopt;
    auto [rend, rerr] = std::from_chars(mend + 1, stop, o.reason);
    if (rerr != std::errc() || rend != stop) return std::nullopt;
  }
  // The stamp and reason are digits, so the first newline is always the separator, and the handle
  // may itself hold newlines.
  o.handle = value.substr(newline + 1);
  o.unreadable = true;
  return o;
}

// Makes db an index of settings. One made with others loses its documents
// (in the writer's transaction), so that the run reads them all again:
// terms of two settings in one index would not find each other. Unreadable
// marks stay: they do not depend on the settings. True when it had any
// documents to lose.
bool AdoptWordSettings(Xapian::WritableDatabase& db, const WordSettings& settings) {
  const std::string wanted = EncodeWordSettings(settings);
  // Settings already equal to the stored encoding leave the index alone.
  if (db.get_metadata(kWordSettingsKey) == wanted) return false;
  std::vector<Xapian::docid> documents;
  // Numbers are collected before any deletion so that no posting iterator is open while the list
  // it walks changes; the empty term lists every document.
  for (auto it = db.postlist_begin(""), end = db.postlist_end(""); it != end; ++it) documents.push_back(*it);
  for (Xapian::docid id : documents) db.delete_document(id);
  db.set_metadata(kWordSettingsKey, wanted);
  // An index with no documents only takes the settings and gives false.
  return !documents.empty();
}

Status DamagedMark() {
  return Status::Error(platform::ERROR_INTERNAL_DB_CORRUPTION, "damaged mark in index");
}

// The document of that number, which the index holds.
Result<std::optional<IndexedObject>> DocumentObject(Xapian::Database& db, Xapian::docid number) {
  // DOC_ASSUME_VALID skips checking that the document exists, so callers pass numbers just read
  // from a posting list.
  std::optional<StoredObject> o = DecodeStoredObject(db.get_document(number, Xapian::DOC_ASSUME_VALID).get_data());
  if (!o) return Status::Error(platform::ERROR_INTERNAL_DB_CORRUPTION, "damaged document in index");
  return std::optional<IndexedObject>(IndexedObject{o->type, std::move(o->handle), o->modified, false, 0, number});
}

// Names are the ASCII letters and digits that the query lexer accepts before a colon, so each
// stored field can be searched by its name.
bool IsFieldName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

class IndexWriter::Impl {
 public:
  Impl(Xapian::WritableDatabase db, WordSettings settings, bool rebuilding)
      : db_(std::move(db)), settings_(std::move(settings)), rebuilding_(rebuilding) {}
  // Releasing the database handle inside the destructor body keeps the private umask in force
  // while it closes; a member destroyed after the body would close with the process's own mask.
  ~Impl() {
    PrivateFiles private_files;
    db_ = Xapian::WritableDatabase();
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  Xapian::WritableDatabase db_;
  // Prepare hands these to the term generator, so every document in this writer's life gets terms
  // of the settings Open adopted.
  const WordSettings settings_;
  const bool rebuilding_;
};

IndexWriter::IndexWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
IndexWriter::IndexWriter(IndexWriter&&) noexcept = default;
IndexWriter& IndexWriter::operator=(IndexWriter&&) noexcept = default;
IndexWriter::~IndexWriter() = default;

Result<IndexWriter> IndexWriter::Open(const std::string& directory) {
  if (IsShardList(directory))
    return Status::Error(platform::ERROR_NOT_SUPPORTED,
                         "cannot index into " + directory +
                             ": it lists shards; each machine indexes its own documents into its own "
                             "local index");
  std::error_code ec;
  // The error is ignored on purpose here; a parent that cannot be made shows up as a Xapian error
  // when the database is opened below.
  std::filesystem::create_directories(std::filesystem::path(directory).parent_path(), ec);
  Result<WordSettings> settings = ConfiguredWordSettings();
  if (!settings.ok()) return settings.status();
  // The mask covers both the mkdir and every file Xapian makes while opening or creating the
  // index.
  PrivateFiles private_files;
  ::mkdir(directory.c_str(), 0700);
  try {
    Xapian::WritableDatabase db(directory, Xapian::DB_CREATE_OR_OPEN);
    MakePrivate(directory);
    // The deletions and the new settings key stay pending with the writer's other changes until
    // Commit.
    bool rebuilding = AdoptWordSettings(db, settings.value());
    return IndexWriter(std::make_unique<Impl>(std::move(db), std::move(settings.value()), rebuilding));
  } catch (const Xapian::Error& e) {
    return FromXapian(e, "cannot open index " + directory);
  } catch (const std::bad_alloc&) {
    return Status::Error(platform::ERROR_NOT_ENOUGH_MEMORY, "out of memory");
  }
}

// Filled only by Prepare, which is const and never writes to the database, so a document can be
// prepared apart from the writes Replace makes.
class PreparedDocument::Impl {
 public:
  Xapian::Document doc;
  std::string id;        // the object's unique term
  std::string mark_key;  // its unreadable mark, cleared when it is added
  std::string location;  // for messages
};

PreparedDocument::PreparedDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PreparedDocument::PreparedDocument(PreparedDocument&&) noexcept = default;
PreparedDocument& PreparedDocument::operator=(PreparedDocument&&) noexcept = default;
PreparedDocument::~PreparedDocument() = default;

// Field names are checked before any work so that a bad name fails without building a document.
Result<PreparedDocument> IndexWriter::Prepare(const IndexDocument& d) const {
  for (const auto& [name, value] : d.fields)
    if (!IsFieldName(name)) return Status::Error(platform::ERROR_INVALID_PARAMETER, "bad field name " + name);
  try {
    // What is stored is handed back in replies; the body is only indexed.
    IndexDocument stored;
    stored.type = d.type;
    stored.handle = d.handle;
    stored.title = StoredText(d.title, kMaxFieldBytes);
    stored.subject = StoredText(d.subject, kMaxFieldBytes);
    stored.author = StoredText(d.author, kMaxFieldBytes);
    stored.location = StoredText(d.location, kMaxLocationBytes);
    stored.summary = StoredText(d.summary, kMaxFieldBytes);
    stored.date = d.date;
    stored.modified = d.modified;
    for (const auto& [name, value] : d.fields) stored.fields.emplace_back(name, StoredText(value, kMaxFieldBytes));
    auto impl = std::make_unique<PreparedDocument::Impl>();
    Xapian::Document& doc = impl->doc;
    // Only the cleaned and truncated texts are stored; the body goes into terms and a text sample,
    // never into the stored data.
    doc.set_data(EncodeStoredObject(stored));
    // This term lets Replace, Delete and Find reach the object's document without knowing its
    // number.
    impl->id = UniqueTerm(d.type, d.handle);
    impl->mark_key = UnreadableKey(d.type, d.handle);
    impl->location = d.location;
    doc.add_boolean_term(impl->id);
    doc.add_boolean_term(SourceTerm(d.type));
    int64_t day = LocalDay(d.date);
    // Day, month and year terms let a date range be matched with whole years and months where it
    // covers them, and single days only at its edges.
    doc.add_boolean_term(DayTerm(day));
    doc.add_boolean_term(MonthTerm(day));
    doc.add_boolean_term(YearTerm(day));
    // Sortable serialising keeps the slot's order the same as the dates', so the slot's lower and
    // upper bounds are the earliest and latest dates.
    doc.add_value(kDateSlot, Xapian::sortable_serialise(static_cast<double>(d.date)));
    doc.add_value(kOrderSlot, OrderKey(d.date, impl->id));
    if (std::string sample = EncodeTextSample(d.body); !sample.empty()) doc.add_value(kSampleSlot, sample);
    // The term generator is given the stored, truncated texts, so a word cut off by the byte cap
    // is not searchable either; field names are lower-cased as the query lexer lower-cases them.
    TermGenerator terms(impl_->settings_, &doc);
    terms.Text(stored.title, "title");
    terms.Text(stored.subject, "subject");
    terms.Text(stored.author, "author");
    terms.Text(stored.location, "location");
    for (const auto& [name, value] : stored.fields) terms.Text(value, LowerCase(name));
    terms.Text(d.body, "");
    return PreparedDocument(std::move(impl));
  } catch (const Xapian::Error& e) {
    return FromXapian(e, "cannot index " + d.location);
  } catch (const std::bad_alloc&) {
    return Status::Error(platform::ERROR_NOT_ENOUGH_MEMORY, "out of memory indexing " + d.location);
  }
}

// True when Open dropped documents made with other word settings, so that every object needs to be
// read again.
bool IndexWriter::Rebuilding() const { return impl_->rebuilding_; }

Status IndexWriter::Replace(const IndexDocument& d) {
  Result<PreparedDocument> prepared = Prepare(d);
  if (!prepared.ok()) return prepared.status();
  return Replace(std::move(prepared).value());
}

// The document is taken by value and consumed; its prepared parts are moved into the database
// call.
Status IndexWriter::Replace(PreparedDocument document) {
  PreparedDocument::Impl& p = *document.impl_;
  PrivateFiles private_files;
  try {
    // Replacing by the unique term updates the object's document if one holds that term, and adds
    // a new document otherwise.
    impl_->db_.replace_document(p.id, p.doc);
    // Setting metadata to the empty string removes the key, so an object that was unreadable stops
    // being reported as such once it is indexed.
    impl_->db_.set_metadata(p.mark_key, "");
    return Status();
  } catch (const Xapian::Error& e) {
    return FromXapian(e, "cannot index " + p.location);
  } catch (const std::bad_alloc&) {
    return Status::Error(platform::ERROR_NOT_ENOUGH_MEMORY, "out of memory indexing " + p.location);
  }
}

Status IndexWriter::Delete(uint32_t type, std::string_view handle) {
  PrivateFiles private_files;
  try {
    // Deleting by term removes every document holding it, and an absent term is no error.
    impl_->db_.delete_document(UniqueTerm(type, handle));
    impl_->db_.set_metadata(UnreadableKey(type, handle), "");
    return Status();
  } catch (const Xapian::Error& e) {
    return FromXapian(e, "cannot delete from index");
  }
}

Status IndexWriter::MarkUnreadable(uint32_t type, std::string_view handle, int64_t modified,
                                   uint32_t reason) {
  PrivateFiles private_files;
  try {
    impl_->db_.delete_document(UniqueTerm(type, handle));
    std::string value = std::to_string(modified);
    // The reason is written only when it is not ERROR_BAD_FORMAT: stamp 42 with reason 7 gives "42
    // 7\n" followed by the handle, and with ERROR_BAD_FORMAT just "42\n" followed by the handle.
    if (reason != platform::ERROR_BAD_FORMAT) value += ' ' + std::to_string(reason);
    value += '\n';
    value.append(handle);
    impl_->db_.set_metadata(UnreadableKey(type, handle), value);
    return Status();
  } catch (const Xapian::Error& e) {
    return FromXapian(e, "cannot record an unreadable object");
  } catch (const std::bad_alloc&) {
    return Status::Error(platform::ERROR_NOT_ENOUGH_MEMORY, "out of memory");
  }
}

Result<std::optional<IndexedObject>> IndexWriter::Find(uint32_t type, std::string_view handle) {
  try {
    Xapian::WritableDatabase& db = impl_->db_;
    const std::string term = UniqueTerm(type, handle);
    // An indexed document wins over any mark; Replace clears the mark whenever it writes a
    // document.
    if (auto it = db.postlist_begin(term); it != db.postlist_end(term)) return DocumentObject(db, *it);
    const std::string key = kUnreadablePrefix + term;
    const std::string mark = db.get_metadata(key);
    // No document and no mark: the object is unknown to the index, which is not an error.
    if (mark.empty()) return std::optional<IndexedObject>();
    std::optional<IndexedObject> o = DecodeUnreadable(key, mark);
    if (!o) return DamagedMark();
    return o;
  } catch (const Xapian::Error& e) {
    return FromXapian(e, "cannot read index");
  } catch (const std::bad_alloc&) {
    return Status::Error(platform::ERROR_NOT_ENOUGH_MEMORY, "out of memory reading index");
  }
}

Result<uint32_t> IndexWriter::LastNumber() {
  try {
    // The highest number Xapian has assigned in this database, which may belong to a document
    // deleted since.
    return impl_->db_.get_lastdocid();
  } catch (const Xapian::Error& e) {
    return FromXapian(e, "cannot read index");
  }
}

Status IndexWriter::Walk(const std::function<bool(uint32_t)>& skip,
                         const std::function<Status(const IndexedObject&)>& visit) {
  // A chunk of objects at a time, and no iterator while visit runs: it may
  // change the index under it.
  constexpr size_t kChunk = 256;
  try {
    Xapian::WritableDatabase& db = impl_->db_;
    std::vector<Xapian::docid> documents;
    // Visits documents in number order, then unreadable marks in key order.
    for (Xapian::docid next = 1;;) {
      documents.clear();
      Xapian::docid seen = 0;
      bool more = false;
      {
        // A fresh iterator for each chunk, closed before visit runs, resumes at next.
        auto it = db.postlist_begin(""), end = db.postlist_end("");
        if (it != end) it.skip_to(next);
        for (; it != end && documents.size() < kChunk; ++it)
          if (!skip(seen = *it)) documents.push_back(seen);
        more = it != end;
      }
      for (Xapian::docid number : documents) {
        Result<std::optional<IndexedObject>> o = DocumentObject(db, number);
        if (!o.ok()) return o.status();
        if (Status s = visit(**o); !s.ok()) return s;
      }
      if (!more) break;
      next = seen + 1;
    }
    std::vector<std::pair<std::string, std::string>> marks;
    for (std::string after;;) {
      marks.clear();
      bool more = false;
      {
        auto it = db.metadata_keys_begin(kUnreadablePrefix), end = db.metadata_keys_end(kUnreadablePrefix);
        if (!after.empty()) {
          // skip_to stops at the first key at or after the last one seen; stepping past an equal
          // key keeps a mark from being visited twice, and a mark deleted by visit is simply
          // passed over.
          it.skip_to(after);
          if (it != end && *it == after) ++it;
        }
        // Values are read with their keys while the iterator is open, so visit receives the mark
        // as it stood when its chunk was read.
        for (; it != end && marks.size() < kChunk; ++it) marks.emplace_back(*it, db.get_metadata(*it));
        more = it != end;
      }
      for (const auto& [key, value] : marks) {
        std::optional<IndexedObject> o = DecodeUnreadable(key, value);
        if (!o) return DamagedMark();
        if (Status s = visit(*o); !s.ok()) return s;
      }
      if (!more) break;
      after = marks.back().first;
    }
    return Status();
  } catch (const Xapian::Error& e) {
    return FromXapian(e, "cannot read index");
  } catch (const std::bad_alloc&) {
    return Status::Error(platform::ERROR_NOT_ENOUGH_MEMORY, "out of memory reading index");
  }
}

Result<std::vector<IndexedObject>> IndexWriter::List() {
  std::vector<IndexedObject> objects;
  // Skips nothing, so every document and every mark is collected; the first failure of the walk is
  // returned in place of the list.
  Status s = Walk([](uint32_t) { return false; },
                  [&](const IndexedObject& o) {
                    objects.push_back(o);
                    return Status();
                  });
  if (!s.ok()) return s;
  return objects;
}

Status IndexWriter::Commit() {
  PrivateFiles private_files;
  try {
    // Writes every pending change at once (replacements, deletions, marks and settings adoption)
    // under the private mask, since committing writes files.
    impl_->db_.commit();
    return Status();
  } catch (const Xapian::Error& e) {
    return FromXapian(e, "cannot commit index");
  }
}

}  // namespace trvidx
