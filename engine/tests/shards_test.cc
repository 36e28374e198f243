// Searching an index made of shards: remote ones served by xapian-tcpsrv on
// loopback, a shard that is gone or silent, and the writer kept off a stub.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "index_fixture.h"
#include "platform/registry.h"
#include "trvidx/index_writer.h"
#include "trvidx/trvidx.h"

namespace {

using trvidx::IndexDocument;
using trvidx_test::Noon;

// A loopback listener on a free port; it never accepts, so a client that
// connects is left waiting for an answer.
class SilentListener {
 public:
  SilentListener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), len), 0);
    EXPECT_EQ(listen(fd_, 8), 0);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentListener() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// A port nothing listens on once this returns.
int FreePort() { return SilentListener().port(); }

// xapian-tcpsrv serving one index on 127.0.0.1, stopped with the object.
class ShardServer {
 public:
  explicit ShardServer(const std::string& index, int port = FreePort()) : port_(port) {
    std::string port_text = std::to_string(port_);
    pid_ = fork();
    if (pid_ == 0) {
      // Its own group, so that the servers it forks per connection stop
      // with it; its chatter about dropped connections kept out of the log.
      setpgid(0, 0);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("xapian-tcpsrv", "xapian-tcpsrv", "--quiet", "--interface", "127.0.0.1", "--port",
             port_text.c_str(), index.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once it accepts a connection.
    for (int i = 0; i < 500 && !Accepts(); ++i) usleep(10000);
  }
  ~ShardServer() {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  bool Accepts() const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
  }

  int port_;
  pid_t pid_;
};

void SetMilliseconds(const char* name, uint32_t ms) {
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0",
                                   platform::KEY_ALL_ACCESS, &key, nullptr),
            0u);
  ASSERT_EQ(platform::RegSetValue(key, name, platform::REG_DWORD, reinterpret_cast<const uint8_t*>(&ms), 4), 0u);
  platform::RegCloseKey(key);
}

void WriteIndex(const std::string& dir, const std::vector<IndexDocument>& docs) {
  auto writer = trvidx::IndexWriter::Open(dir);
  ASSERT_TRUE(writer.ok()) << writer.status().message();
  for (const IndexDocument& d : docs) ASSERT_TRUE(writer->Replace(d).ok());
  ASSERT_TRUE(writer->Commit().ok());
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

IndexDocument Doc(std::string handle, std::string title, int day, std::string body) {
  IndexDocument d = trvidx_test::Doc(std::move(handle), std::move(title), std::move(body));
  d.date = Noon(2022, 1, day);  // distinct dates: the order of ties does not hang on ids
  return d;
}

// Everything a client sees of a search.
struct Outcome {
  uint32_t rc = 0;
  unsigned long total = 0;
  std::vector<std::string> hits;   // handle, rank and date of each, in order
  std::vector<std::string> words;  // word, hits and status of each
  bool operator==(const Outcome&) const = default;
};

Outcome RunSearch(const char* query, const char* ranking) {
  Outcome o;
  void* search = nullptr;
  o.rc = IdxStartSearch(&search, query, ranking, &o.total);
  if (o.rc != 0 || search == nullptr) return o;
  for (const trvidx_test::Hit& h : trvidx_test::AllHits(search, o.total))
    o.hits.push_back(h.handle + " " + std::to_string(h.rank) + " " + std::to_string(h.date));
  IDXHITWORDSSTRUCT words[8];
  int count = 0;
  EXPECT_EQ(IdxSearchEnumHitWords(search, words, 8, &count), 0u);
  for (int i = 0; i < count; ++i)
    o.words.push_back(words[i].word + " " + std::to_string(words[i].hits) + " " + std::to_string(words[i].status));
  EXPECT_EQ(IdxEndSearch(search), 0u);
  return o;
}

class ShardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMilliseconds("ShardConnectTimeout", 500);
    SetMilliseconds("ShardTimeout", 500);
  }
  std::string Path(const std::string& name) const { return index_.root() + "/" + name; }

  trvidx_test::TempIndex index_;
};

TEST_F(ShardsTest, TwoRemoteShardsAnswerAsOneCombinedIndex) {
  const std::vector<IndexDocument> first = {
      Doc("a1", "Apple pie", 1, "apple pie with cinnamon"),
      Doc("a2", "Orchard", 2, "apple orchard near the river apple trees"),
      Doc("a3", "Bread", 3, "banana bread and flour"),
  };
  const std::vector<IndexDocument> second = {
      Doc("b1", "Cherry tart", 4, "cherry tart with apple glaze"),
      Doc("b2", "River walk", 5, "a walk by the river"),
      Doc("b3", "Banana", 6, "banana split with cherry"),
      Doc("b4", "Apple notes", 7, "apple apple apple"),
  };
  std::vector<IndexDocument> all = first;
  all.insert(all.end(), second.begin(), second.end());
  WriteIndex(Path("first"), first);
  WriteIndex(Path("second"), second);
  WriteIndex(Path("all"), all);
  ShardServer one(Path("first")), two(Path("second"));
  // Two machines, or this one and another: documents are read from each
  // shard in a thread of its own.
  const std::string kLists[] = {
      "# two machines\nremote 127.0.0.1:" + std::to_string(one.port()) + "\n\nremote 127.0.0.1:" +
          std::to_string(two.port()) + "\n",
      "auto first\nremote 127.0.0.1:" + std::to_string(two.port()) + "\n",
  };

  const struct {
    const char* query;
    const char* ranking;
  } kCases[] = {
      {"", "apple"},
      {"", "apple river \"banana bread\" nosuchword"},
      {"cherry OR river", ""},
      {"apple", "cherry"},
      {"!banana", "apple"},
      {"appl*", ""},
      {"title:b*", "ch* ban*"},  // words of one shard or of both
      {"(cherry OR river) & !tart", "river walk"},
  };
  for (const std::string& list : kLists) {
    WriteFile(Path("shards"), list);
    for (const auto& c : kCases) {
      SCOPED_TRACE(list + ": " + c.query + " / " + c.ranking);
      trvidx_test::TempIndex::SetIndexDirectory(Path("all"));
      Outcome combined = RunSearch(c.query, c.ranking);
      trvidx_test::TempIndex::SetIndexDirectory(Path("shards"));
      Outcome sharded = RunSearch(c.query, c.ranking);
      EXPECT_EQ(combined.rc, 0u);
      EXPECT_GT(combined.total, 0u);
      EXPECT_EQ(sharded, combined);
    }
  }
}

TEST_F(ShardsTest, HitsOfEqualWeightAndDateKeepTheirOrderHoweverSplit) {
  // Twelve documents that every search below weighs alike, all of one day
  // but one from before 1970; document ids differ between the layouts, and
  // the combined index is written in yet another order.
  std::vector<IndexDocument> first, second;
  for (int i = 0; i < 6; ++i) {
    first.push_back(Doc("x" + std::to_string(i), "Note", 9, "apple"));
    second.push_back(Doc("y" + std::to_string(i), "Note", 9, "apple"));
  }
  first[2].date = -86400;
  std::vector<IndexDocument> all(second.rbegin(), second.rend());
  all.insert(all.end(), first.begin(), first.end());
  WriteIndex(Path("first"), first);
  WriteIndex(Path("second"), second);
  WriteIndex(Path("all"), all);
  ShardServer one(Path("first")), two(Path("second"));
  WriteFile(Path("shards"), "remote 127.0.0.1:" + std::to_string(one.port()) + "\nremote 127.0.0.1:" +
                                std::to_string(two.port()) + "\n");
  // Ranked, and by date alone; twelve hits cross the first page's edge.
  for (const char* ranking : {"apple", ""}) {
    SCOPED_TRACE(ranking);
    trvidx_test::TempIndex::SetIndexDirectory(Path("all"));
    Outcome combined = RunSearch("apple", ranking);
    trvidx_test::TempIndex::SetIndexDirectory(Path("shards"));
    Outcome sharded = RunSearch("apple", ranking);
    ASSERT_EQ(combined.hits.size(), 12u);
    EXPECT_EQ(combined.hits.back().substr(0, 3), "x2 ");  // the oldest last
    EXPECT_EQ(sharded, combined);
  }
}

TEST_F(ShardsTest, ShardThatDoesNotAnswerFailsTheSearch) {
  WriteIndex(Path("local"), {Doc("l1", "Apple", 1, "apple")});
  SilentListener silent;
  const struct {
    const char* name;
    std::string shard;
  } kCases[] = {
      {"stopped", "remote 127.0.0.1:" + std::to_string(FreePort())},
      {"silent", "remote 127.0.0.1:" + std::to_string(silent.port())},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("shards"), "auto local\n" + c.shard + "\n");
    trvidx_test::TempIndex::SetIndexDirectory(Path("shards"));
    void* search = nullptr;
    unsigned long hits = 0;
    EXPECT_EQ(IdxStartSearch(&search, "", "apple", &hits), 110u);  // the index cannot be opened
    EXPECT_EQ(search, nullptr);
  }
}

TEST_F(ShardsTest, ShardServedAgainIsConnectedAfresh) {
  WriteIndex(Path("remote"), {Doc("r1", "Apple", 1, "apple")});
  auto server = std::make_unique<ShardServer>(Path("remote"));
  const int port = server->port();
  WriteFile(Path("shards"), "remote 127.0.0.1:" + std::to_string(port) + "\n");
  trvidx_test::TempIndex::SetIndexDirectory(Path("shards"));
  Outcome before = RunSearch("", "apple");
  ASSERT_EQ(before.total, 1u);
  // The engine keeps the ended search's connection for the next search.
  server.reset();
  server = std::make_unique<ShardServer>(Path("remote"), port);
  EXPECT_EQ(RunSearch("", "apple"), before);
  server.reset();
  EXPECT_EQ(RunSearch("", "apple").rc, 110u);
}

TEST_F(ShardsTest, SearchAfterAShardChangedSeesTheChange) {
  // The engine keeps what it learnt of an open index (its word settings)
  // with the index it keeps between searches; a shard rebuilt under other
  // settings, with a document more, by a writer of its own, must not be
  // searched with the old ones.
  const std::vector<IndexDocument> before = {
      Doc("b1", "Barrier", 1, "barrier"),
      Doc("b2", "Barriers", 2, "barriers"),
  };
  std::vector<IndexDocument> after = before;
  after.push_back(Doc("b3", "Fence", 3, "fence barrier"));
  trvidx_test::TempIndex::SetConfigText("StemLanguage", "english");
  WriteIndex(Path("remote"), before);
  ShardServer server(Path("remote"));
  WriteFile(Path("shards"), "remote 127.0.0.1:" + std::to_string(server.port()) + "\n");
  trvidx_test::TempIndex::SetIndexDirectory(Path("shards"));
  ASSERT_EQ(RunSearch("", "barrier").total, 2u);

  trvidx_test::TempIndex::SetConfigText("StemLanguage", "none");
  WriteIndex(Path("remote"), after);
  WriteIndex(Path("all"), after);
  for (const char* ranking : {"barrier", "barriers", "fence"}) {
    SCOPED_TRACE(ranking);
    trvidx_test::TempIndex::SetIndexDirectory(Path("all"));
    Outcome combined = RunSearch("", ranking);
    trvidx_test::TempIndex::SetIndexDirectory(Path("shards"));
    EXPECT_EQ(RunSearch("", ranking), combined);
    EXPECT_GT(combined.total, 0u);
  }
}

TEST_F(ShardsTest, MalformedShardListIsRefused) {
  WriteIndex(Path("local"), {Doc("l1", "Apple", 1, "apple")});
  const char* kLists[] = {
      "",
      "# nothing but comments\n",
      "auto local\nshard somewhere\n",
      "auto local\nremote 127.0.0.1\n",
      "auto local\nremote 127.0.0.1:99999\n",
      "auto local\nauto missing\n",
  };
  for (const char* list : kLists) {
    SCOPED_TRACE(list);
    WriteFile(Path("shards"), list);
    trvidx_test::TempIndex::SetIndexDirectory(Path("shards"));
    void* search = nullptr;
    unsigned long hits = 0;
    EXPECT_EQ(IdxStartSearch(&search, "", "apple", &hits), 110u);
  }
  // The same list with its bad line gone is a working index.
  WriteFile(Path("shards"), "auto local\n");
  EXPECT_EQ(RunSearch("", "apple").total, 1u);
}

TEST_F(ShardsTest, WriterRefusesAShardList) {
  const std::string list = "auto local\nremote 127.0.0.1:1\n";
  WriteFile(Path("shards"), list);
  auto writer = trvidx::IndexWriter::Open(Path("shards"));
  ASSERT_FALSE(writer.ok());
  EXPECT_EQ(writer.status().code(), 50u);
  EXPECT_NE(writer.status().message().find("its own local index"), std::string::npos);
  std::ifstream in(Path("shards"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), list);
}

}  // namespace
