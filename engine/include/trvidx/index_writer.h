// Writing the index: the indexer's side of trvidx.
//
// One document per object, known by its agent type and object handle bytes.
// Only one writer may have an index open at a time; searches go on while it
// writes and see what was committed when they started.
//
// Texts are CP1252 bytes: they are stored as given (and handed back in
// search results) and indexed as lower-case words. Stored texts never hold
// control characters (they become blanks: a reply is one line per field)
// and are cut to kMaxFieldBytes, a location to kMaxLocationBytes.
//
// The index is private: its directory is mode 0700 and its files 0600.
#ifndef TREVALO_TRVIDX_INDEX_WRITER_H_
#define TREVALO_TRVIDX_INDEX_WRITER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"
#include "trvidx/export.h"

namespace trvidx {

inline constexpr size_t kMaxFieldBytes = 1024;
inline constexpr size_t kMaxLocationBytes = 4096;

struct IndexDocument {
  uint32_t type = 0;       // the agent's type
  std::string handle;      // the OBJECT_HANDLE data bytes (without the length)
  std::string title;       // empty: absent
  std::string subject;
  std::string author;
  std::string location;
  std::string summary;     // the "text" shown with a hit
  std::string body;        // searchable text, not stored
  int64_t date = 0;        // seconds since 1970-01-01 UTC
  int64_t modified = 0;    // the object's modification stamp, for incremental runs
  // Further fields an agent reports: name (letters and digits) and value.
  std::vector<std::pair<std::string, std::string>> fields;
};

// An object the index holds, as an incremental run looks it up.
struct IndexedObject {
  uint32_t type = 0;
  std::string handle;
  int64_t modified = 0;
  bool unreadable = false;  // marked by MarkUnreadable, not searchable
  uint32_t reason = 0;      // why it was unreadable: the agent's code
  // The document's number, 0 for an unreadable mark: a document keeps its
  // number when replaced, and one added gets a number above LastNumber().
  uint32_t number = 0;
};

// A document made into what the index keeps of it (its terms, values and
// stored data) by IndexWriter::Prepare, ready for IndexWriter::Replace.
class TRVIDX_EXPORT PreparedDocument {
 public:
  PreparedDocument(PreparedDocument&&) noexcept;
  PreparedDocument& operator=(PreparedDocument&&) noexcept;
  PreparedDocument(const PreparedDocument&) = delete;
  PreparedDocument& operator=(const PreparedDocument&) = delete;
  ~PreparedDocument();

 private:
  friend class IndexWriter;
  class Impl;
  explicit PreparedDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The index directory: the configuration's "IndexDirectory" when set, else
// ${XDG_DATA_HOME:-~/.local/share}/trevalo/index.
TRVIDX_EXPORT std::string IndexDirectory();

class TRVIDX_EXPORT IndexWriter {
 public:
  // Opens the index in directory, creating it (and its parents) when absent,
  // and makes it private again when it was not. Fails with 110 when it
  // cannot be opened or another writer holds it, 1358 when it is corrupt,
  // 87 when the configured word settings are not usable (the message says
  // which). An index made with other word settings (stemming, accent
  // folding) is rebuilt: see Rebuilding.
  static platform::Result<IndexWriter> Open(const std::string& directory);

  IndexWriter(IndexWriter&&) noexcept;
  IndexWriter& operator=(IndexWriter&&) noexcept;
  IndexWriter(const IndexWriter&) = delete;
  IndexWriter& operator=(const IndexWriter&) = delete;
  // Uncommitted changes are dropped.
  ~IndexWriter();

  // Whether Open found the index made with other word settings and dropped
  // its documents, so that List holds only unreadable marks and every other
  // object is read again. Searches see the old index until Commit.
  bool Rebuilding() const;

  // Makes document ready to be added, its words turned into terms under the
  // index's word settings; fails with 87 for a field name that is not
  // letters and digits. Reads nothing of the index, only what Open fixed:
  // several threads may prepare documents at once, while another calls the
  // writer's other methods.
  platform::Result<PreparedDocument> Prepare(const IndexDocument& document) const;
  // Adds the document, or replaces the one with the same type and handle.
  platform::Status Replace(const IndexDocument& document);
  // REQUIRES: document is as Prepare made it (not moved from).
  platform::Status Replace(PreparedDocument document);
  // Removes the object (or its unreadable mark); one the index does not hold
  // is not an error.
  platform::Status Delete(uint32_t type, std::string_view handle);
  // Records that the object could not be read at this modification stamp,
  // and why (the agent's code; ERROR_BAD_FORMAT, no text, is also what marks
  // written without a reason read as), so that an incremental run need not
  // try it again until it changes. The mark is listed, never searched;
  // Replace and Delete clear it.
  platform::Status MarkUnreadable(uint32_t type, std::string_view handle, int64_t modified,
                                  uint32_t reason = 11);
  // The object of that type and handle as the index holds it (committed or
  // not), nothing when it holds none. Reads no stored data of an object the
  // index does not hold.
  platform::Result<std::optional<IndexedObject>> Find(uint32_t type, std::string_view handle);
  // The highest number a document of the index was ever given.
  platform::Result<uint32_t> LastNumber();
  // Calls visit with every object the index holds (committed or not): its
  // documents by ascending number, then its unreadable marks. A document
  // whose number skip names is passed over without reading it. visit may
  // Delete the object it is given and Commit; a failure it returns ends the
  // walk and is returned.
  platform::Status Walk(const std::function<bool(uint32_t)>& skip,
                        const std::function<platform::Status(const IndexedObject&)>& visit);
  // Every object the index holds (committed or not), in no fixed order.
  platform::Result<std::vector<IndexedObject>> List();
  // Makes the changes since the last commit visible to searches, all or none.
  platform::Status Commit();

 private:
  class Impl;
  explicit IndexWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace trvidx

#endif  // TREVALO_TRVIDX_INDEX_WRITER_H_
