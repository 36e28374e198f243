// Opening a stub file shard by shard, so that remote shards get the
// configured timeouts rather than the library's defaults.
#include "shards.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace trvidx {
namespace {

// A remote shard's address, "HOST:PORT"; the host may itself hold colons
// (an IPv6 address), so the port is what follows the last one.
Xapian::Database OpenRemote(std::string_view address, const ShardTimeouts& timeouts,
                            const std::string& where) {
  size_t colon = address.rfind(':');
  unsigned port = 0;
  const char* end = address.data() + address.size();
  if (colon == std::string_view::npos || colon == 0 ||
      std::from_chars(address.data() + colon + 1, end, port).ptr != end || port == 0 || port > 65535)
    throw Xapian::DatabaseOpeningError(where + ": expected remote HOST:PORT");
  std::string host(address.substr(0, colon));
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return Xapian::Remote::open(host, port, timeouts.answer, timeouts.connect);
}

}  // namespace

bool IsShardList(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

Xapian::Database OpenIndexAt(const std::string& path) {
  if (!IsShardList(path)) return Xapian::Database(path);
  std::ifstream stub(path);
  if (!stub) throw Xapian::DatabaseOpeningError("cannot read shard list " + path);
  ShardTimeouts timeouts = ConfiguredShardTimeouts();
  std::filesystem::path base = std::filesystem::path(path).parent_path();
  Xapian::Database all;
  bool any = false;
  std::string line;
  for (int number = 1; std::getline(stub, line); ++number) {
    std::string where = path + ":" + std::to_string(number);
    std::string_view text(line);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
      text.remove_suffix(1);
    if (text.empty() || text.front() == '#') continue;
    size_t space = text.find_first_of(" \t");
    std::string_view kind = text.substr(0, space);
    std::string_view rest =
        space == std::string_view::npos ? std::string_view() : text.substr(text.find_first_not_of(" \t", space));
    if (rest.empty()) throw Xapian::DatabaseOpeningError(where + ": expected auto PATH or remote HOST:PORT");
    if (kind == "auto" || kind == "glass") {
      // Relative to the stub, as the library reads them.
      std::filesystem::path local(rest);
      all.add_database(Xapian::Database((local.is_absolute() ? local : base / local).string()));
    } else if (kind == "remote") {
      all.add_database(OpenRemote(rest, timeouts, where));
    } else {
      throw Xapian::DatabaseOpeningError(where + ": expected auto PATH or remote HOST:PORT");
    }
    any = true;
  }
  if (!any) throw Xapian::DatabaseOpeningError("shard list " + path + " lists no index");
  return all;
}

}  // namespace trvidx
