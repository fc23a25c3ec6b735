// What a write leaves on disk, through the write command and the system's
// file store: bytes, mode, owner and group, links, extended attributes and
// stray temporary or backup files. Each row runs in a child, which drops to
// nobody where the row needs a user other than root.
#include <fcntl.h>
#include <fnmatch.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>

#include "ex_testing.h"
#include "pembit/platform/file_store.h"

namespace pembit {
namespace {

namespace fs = std::filesystem;

// The rows give files to these ids and the child switches to the same ones, so a file that `put`
// makes with kNobody is the user's own in a row with Who::nobody, and one made with the defaults
// is root's.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// A file that cannot be opened reads as an empty string, the same as an empty file. The row check
// therefore also calls stat on the path, which tells the two apart.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// The mode goes on last because chown clears the set-user-ID and set-group-ID bits of an
// executable file: 04755 set before the chown would end as 0755. The explicit chmod also makes the
// result independent of the umask. On an existing path the data replaces the old contents in the
// same inode, which is how a row plays another program that changes the file after the load.
void put(const fs::path& p, const std::string& data, mode_t mode = 0644, uid_t uid = 0, gid_t gid = 0) {
  std::ofstream(p, std::ios::binary) << data;
  chown(p.c_str(), uid, gid);
  chmod(p.c_str(), mode);
}
// Reads the attribute of the path itself, without following a link. A missing attribute gives "",
// as does a value over 256 bytes, and "" is also what a row expects by default, so a row that sets
// no attribute checks that none has appeared. The length comes from the call, so values with NUL
// bytes come back whole.
std::string xattr(const fs::path& p, const char* key) {
  char buf[256];
  const ssize_t n = lgetxattr(p.c_str(), key, buf, sizeof buf);
  return n < 0 ? "" : std::string(buf, static_cast<std::size_t>(n));
}

// An access ACL in the system's form: the owner, nobody, the group and
// others, with a mask.
std::string aclGivingNobodyWrite() {
  std::string a;
  // Appends the low byte first, so 2 becomes the bytes 02 00 00 00 whatever the byte order of the
  // machine.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) a += static_cast<char>(v >> (8 * i));
  };
  // An entry takes eight bytes: two for the tag, two for the permissions and four for the id, each
  // low byte first. With the four bytes written ahead of the five entries the value is 44 bytes
  // long.
  auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    a += static_cast<char>(tag & 0xff);
    a += static_cast<char>(tag >> 8);
    a += static_cast<char>(perm & 0xff);
    a += static_cast<char>(perm >> 8);
    u32(id);
  };
  u32(2);
  entry(0x01, 6, ~0u);     // owner
  entry(0x02, 6, kNobody);  // nobody
  entry(0x04, 4, ~0u);     // group
  // While an ACL has a mask, the group bits of the file's mode show the mask and not the group
  // entry. The group entry gives 4 here but the mask gives 6, so a file made with 01644 reports
  // 01664 once this ACL is set, and that is the mode its row expects.
  entry(0x10, 6, ~0u);     // mask
  entry(0x20, 4, ~0u);     // others
  return a;
}

// The user that the child acts as. The setup and the checks stay in the parent, which is root for
// both values.
enum class Who { root, nobody };
// size4k caps the size of a file the child may write at 4096 bytes. The parent has no such cap, so
// a setup can still make a file of 6000 bytes.
enum class Limit { none, size4k };

// An encoder that runs out of memory after some blocks of the text, or a
// request to end (a SIGTERM) that comes after some blocks.
struct Inject {
  // Counts the blocks handed out before the fault: with 2, the first two calls of Next give their
  // blocks and the third throws. The block counter starts at 0 and only grows, so it cannot equal
  // -1.
  int throwAfterBlocks = -1;  // never
  // Counted in the same way, but the block is still delivered: with 2, the request is made during
  // the third call of Next, which then returns its text as usual. Noticing the request is left to
  // the store.
  int stopAfterBlocks = -1;   // never
  // The time the editor has left after the request, for putting a file back.
  std::chrono::milliseconds grace{10000};
  bool any() const { return throwAfterBlocks >= 0 || stopAfterBlocks >= 0; }
};

// The editor's blocks until the fault.
class FaultySource : public ByteSource {
 public:
  // Keeps references to the wrapped source and to the stop request, so both have to outlive this
  // object. The fault's settings are copied.
  FaultySource(ByteSource& in, Inject f, StopRequest& ask) : in_(in), f_(f), ask_(ask) {}
  // The count starts again with the text, so a second pass over the same source meets the fault at
  // the same block as the first.
  void Restart() override {
    in_.Restart();
    n_ = 0;
  }
  std::string_view Next() override {
    // This test has to come before the next line, which raises the counter. The deadline is taken
    // from the moment of the request, so a grace of 0 has already run out when the store looks at
    // it.
    if (n_ == f_.stopAfterBlocks) ask_.request(std::chrono::steady_clock::now() + f_.grace);
    // The counter goes up even when this throws, so the fault strikes once in a pass: with 2, a
    // call after the throw would find 3 and deliver a block.
    if (n_++ == f_.throwAfterBlocks) throw std::bad_alloc();
    return in_.Next();
  }

 private:
  ByteSource& in_;
  Inject f_;
  StopRequest& ask_;
  int n_ = 0;
};

// The system's store, whose first write meets the fault.
class FaultyStore : public OSFiles {
 public:
  // `ask` is a member of this class and is constructed after the base, so its address is handed
  // over in the constructor's body, when it exists. The child later reads the notes of the same
  // object to learn what was said about a write cut short.
  FaultyStore() { stop = &ask; }
  Inject inject;
  StopRequest ask;
  // Only the first call gets the faulty source. The row that repeats `w` after a failure depends
  // on this: its second write goes straight through and shows that the put-back file is not taken
  // for one changed on disk. The wrapper lives on the stack, just as long as the base's write.
  WriteResult WriteChecked(const std::string& name, ByteSource& data, const WriteCheck& check) override {
    if (!inject.any() || writes_++ > 0) return OSFiles::WriteChecked(name, data, check);
    FaultySource faulty(data, inject, ask);
    return OSFiles::WriteChecked(name, faulty, check);
  }

 private:
  int writes_ = 0;
};

// Most rows are filled in by position, so the order of the fields is part of the table: a new
// field belongs at the end with a default. The rows with named fields have to keep the declared
// order too.
struct Row {
  const char* fault;
  std::function<bool(const fs::path&)> setup;  // false: the system cannot set the row up
  std::string open;  // the file the editor opens
  std::vector<std::string> commands;
  // Being a pattern, it gives *, ?, [ and the backslash a special meaning. Rows use * for parts
  // that differ from run to run, such as the temporary directory's name; a message with a literal
  // [ would need it escaped.
  std::string messages;  // the messages the commands give, a line each, as a shell pattern
  // Often another path than the one opened: the second hard link, the target of a symbolic link or
  // the source of a bind mount. Looking there shows that the write reached the shared file and did
  // not put a separate one in its place.
  std::string checked;   // the file looked at afterwards
  std::string bytes;
  unsigned mode;
  uid_t uid;
  gid_t gid;
  nlink_t links;
  // A value here also turns on the checks of security.note, which has to hold the same text, and
  // of the access ACL. A row that sets it has to set those two as well.
  const char* attr = "";  // user.note, when the row sets it
  bool leftovers = false;  // a temporary or backup file remains
  Who who = Who::root;
  mode_t umask = 022;
  Limit limit = Limit::none;
  // Runs in the child between the load and the commands.
  std::function<void(const fs::path&)> meanwhile = nullptr;
  std::string caps = {};  // security.capability afterwards
  Inject inject = {};
  // Cut short past the editor's time: the file is left half written, and
  // only the backup that stays is whole (and holds `bytes`).
  bool cutShort = false;
};

// File capabilities in the system's form: the right to bind low ports.
std::string bindCapability() {
  // The size is fixed at 20 bytes: a word for the revision and flags, then two pairs of permitted
  // and inheritable words.
  std::string c(20, '\0');
  c[3] = 2;     // revision 2, not effective
  // Bytes 4 to 7 are the first permitted word, low byte first, so byte 5 holds bits 8 to 15 and
  // 0x04 in it is bit 8 + 2 = 10.
  c[5] = 0x04;  // permitted: bit 10
  return c;
}

// Both texts are 9 bytes with the line end, hence the "1L, 9B written" in so many rows. Rows that
// start without a file reach kNew by inserting "new text" into the empty line.
const std::string kOld = "old text\n";
const std::string kNew = "new text\n";

class WriteOutcomes : public ExTest {
 protected:
  void SetUp() override {
    // The rows give files away and act as another user.
    if (geteuid() != 0) GTEST_SKIP() << "only root can set the rows up";
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array. `root` is
    // set only after it succeeds, which lets TearDown tell whether there is anything to remove.
    char tmpl[] = "/tmp/pembit-outcomes-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  // Runs after a skipped SetUp too, where `root` is still empty. The error_code form keeps a
  // failed removal from throwing out of the teardown.
  void TearDown() override {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }

  // Runs the row's commands in a child, as its user, and answers their
  // messages.
  std::string runChild(const Row& r, const fs::path& dir) {
    // The pipe is the only way back for the messages: after the fork the child edits with its own
    // copy of the fixture's editor, so nothing it does there reaches the parent, and the next row
    // starts from an unused editor.
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
      close(out[0]);
      // The groups have to go before the user: after setuid the process is no longer root and may
      // change neither its supplementary groups nor its group id. Root's supplementary groups, if
      // kept, could still give access that a row expects to be refused.
      if (r.who == Who::nobody &&
          (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0))
        _exit(2);
      umask(r.umask);
      if (r.limit == Limit::size4k) {
        // By default this signal kills a process that writes past its file size limit. Ignored, it
        // lets the write fail with EFBIG instead, which is the "File too large" that the rows
        // expect.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
      }
      // The rows name their files relative to this directory, and those short names are what the
      // messages show.
      if (chdir(dir.c_str()) != 0) _exit(3);
      FaultyStore store;
      store.inject = r.inject;
      // A sibling of the row's directory, so files kept there do not mix with the row's own but
      // are still found by `strays`, which searches from `root`.
      store.RecoveryDir = (root / "recovery").string();
      e.files = &store;
      if (!e.Open(r.open)) _exit(4);
      // Comes after the load, so the editor has already recorded the file, or its absence, as it
      // was before this change.
      if (r.meanwhile) r.meanwhile(dir);
      std::string said;
      for (const std::string& c : r.commands)
        if (std::string m = run(c); !m.empty()) said += m + "\n";
      // What the editor tells on standard error as it ends.
      for (const std::string& n : store.ask.takeNotes()) said += "vi: " + n + "\n";
      (void)!::write(out[1], said.data(), said.size());
      // _exit and not exit: the child is a copy of the test program and must not run its exit
      // handlers, flush its copied output buffers or go on to other tests.
      _exit(0);
    }
    // The parent's copy of the write end has to be closed, or the read loop below would wait for
    // an end of file that cannot come while a writer remains.
    close(out[1]);
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    // Waiting comes after reading to the end: a child with more to say than the pipe holds would
    // block in its write while the parent blocked here. The number reported on failure is the raw
    // status, with the exit code in its high byte: a failed open, code 4, shows as 1024.
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return "child failed " + std::to_string(st);
    return said;
  }

  // Files of ours left anywhere under the row's directory or the recovery
  // directory.
  std::vector<std::string> strays() const {
    // Only the last part of each path is compared, and the leading dot matters: the test's own
    // directory is called pembit-outcomes, which should not count.
    std::vector<std::string> out;
    for (auto& f : fs::recursive_directory_iterator(root))
      if (f.path().filename().string().find(".pembit") != std::string::npos)
        out.push_back(f.path().string());
    return out;
  }

  fs::path root;
};

// A file system of `kib` KiB over `d`: a disk that fills at a known point.
bool mountSmall(const fs::path& d, int kib) {
  // The mount hides the directory beneath it along with the mode the loop gave it, so 0777 is set
  // again on the new root. With 4608 KiB and a file of 2 MiB, 2.5 MiB stay free: a new copy of 4
  // MiB gets two blocks of 1 MiB in and fails at the third.
  const std::string size = "size=" + std::to_string(kib) + "k";
  return mount("tmpfs", d.c_str(), "tmpfs", 0, size.c_str()) == 0 && chmod(d.c_str(), 0777) == 0;
}

// `n` MiB of lines of 64 bytes.
std::string mebibytes(int n) {
  // 16384 lines of 64 bytes make 1 MiB, so n = 4 gives 65536 lines and 4194304 bytes. With "new "
  // put before the first line that becomes the 4194308B of the expected message.
  std::string out;
  for (int i = 0; i < n * 16384; ++i) {
    std::string l = "line " + std::to_string(i) + " ";
    l.resize(63, 'o');
    out += l + "\n";
  }
  return out;
}

TEST_F(WriteOutcomes, EveryFaultOfTheWritePath) {
  // Four blocks of 1 MiB put a fault after two blocks in the middle of the write. The 2 MiB text
  // reaches the same size when "%t$" doubles it.
  const std::string big4m = mebibytes(4), big2m = mebibytes(2);
  // The lock row's setup stores its descriptor here, so the lock outlasts the setup and is still
  // held while the child runs. The end of the loop releases it.
  int held = -1;                     // a lock another process holds
  const std::string big(6000, 'b');  // more than the 4 KB limit
  // 30 lines of 101 bytes. The old text, and so a backup of it, fits under the 4096 limit, while
  // the doubled 6060 bytes do not: the rewrite fails but putting the old text back can succeed.
  std::string lines;                 // 3030 bytes that "%t$" doubles past 4 KB
  for (int i = 0; i < 30; ++i) lines += std::string(100, static_cast<char>('a' + i % 26)) + "\n";
  // 255 bytes is the usual Linux limit for one name, so a temporary name made by adding to this
  // one would be refused as too long.
  const std::string longName(255, 'l');
  const std::vector<Row> rows = {
      {"1 owner and group kept for root", [](auto& d) { return put(d / "f", kOld, 0664, kNobody, kNogroup), true; },
       "f", {"s/old/new/", "w"}, "\"f\" 1L, 9B written", "f", kNew, 0664, kNobody, kNogroup, 1},
      {"1 the group kept for a member",
       [](auto& d) { return put(d / "f", kOld, 0664, 0, kNogroup), true; }, "f", {"s/old/new/", "w"},
       "\"f\" 1L, 9B written", "f", kNew, 0664, 0, kNogroup, 1, "", false, Who::nobody},
      {"2 setgid kept", [](auto& d) { return put(d / "f", kOld, 02755, kNobody, kNogroup), true; }, "f",
       {"s/old/new/", "w"}, "\"f\" 1L, 9B written", "f", kNew, 02755, kNobody, kNogroup, 1},
      {"2 setuid kept", [](auto& d) { return put(d / "f", kOld, 04755), true; }, "f", {"s/old/new/", "w"},
       "\"f\" 1L, 9B written", "f", kNew, 04755, 0, 0, 1},
      {"2 sticky bit, attributes and ACL kept",
       [](auto& d) {
         put(d / "f", kOld, 01644);
         const std::string acl = aclGivingNobodyWrite();
         return setxattr((d / "f").c_str(), "user.note", "kept", 4, 0) == 0 &&
                setxattr((d / "f").c_str(), "security.note", "kept", 4, 0) == 0 &&
                setxattr((d / "f").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
       },
       "f", {"s/old/new/", "w"}, "\"f\" 1L, 9B written", "f", kNew, 01664, 0, 0, 1, "kept"},
      {"3 hard links stay one file",
       [](auto& d) { return put(d / "f", kOld), link((d / "f").c_str(), (d / "h2").c_str()) == 0; }, "f",
       {"s/old/new/", "w"}, "\"f\" 1L, 9B written", "h2", kNew, 0644, 0, 0, 2},
      {"4 a new file follows the umask", [](auto&) { return true; }, "new", {"s/^/new text/", "w"},
       "\"new\" 1L, 9B written", "new", kNew, 0600, 0, 0, 1, "", false, Who::root, 077},
      {"5 the user's own read-only file needs !",
       [](auto& d) { return put(d / "f", kOld, 0444, kNobody, kNogroup), true; }, "f",
       {"s/old/new/", "w", "w!"}, "!E505: \"f\" is read-only (add ! to override)\n\"f\" 1L, 9B written", "f",
       kNew, 0444, kNobody, kNogroup, 1, "", false, Who::nobody},
      {"5 root's file in the user's directory is not taken over",
       [](auto& d) { return put(d / "f", kOld, 0644), true; }, "f", {"s/old/new/", "w"},
       "!E505: \"f\" is read-only (add ! to override)", "f", kOld, 0644, 0, 0, 1, "", false, Who::nobody},
      {"6 a writable file in a read-only directory",
       [](auto& d) {
         // Without write permission on the directory, the user can neither create a temporary file
         // beside `f` nor rename one over it, so the text has to go into the existing file.
         fs::create_directory(d / "ro");
         put(d / "ro" / "f", kOld, 0664, kNobody, kNogroup);
         return chmod((d / "ro").c_str(), 0555) == 0;
       },
       "ro/f", {"s/old/new/", "w"}, "\"ro/f\" 1L, 9B written", "ro/f", kNew, 0664, kNobody, kNogroup, 1, "",
       false, Who::nobody},
      {"6 a bind-mounted file",
       [](auto& d) {
         // A mount point cannot be replaced by a rename. The write through `elsewhere` has to land
         // in the mounted file, so the row looks at `f` and expects its mode 0640, not the 0600 of
         // the covered file.
         put(d / "f", kOld, 0640);
         put(d / "elsewhere", "", 0600);
         return mount((d / "f").c_str(), (d / "elsewhere").c_str(), nullptr, MS_BIND, nullptr) == 0;
       },
       "elsewhere", {"s/old/new/", "w"}, "\"elsewhere\" 1L, 9B written", "f", kNew, 0640, 0, 0, 1},
      {"7 a dangling link's target is created",
       [](auto& d) { return symlink("target", (d / "link").c_str()) == 0; }, "link", {"s/^/new text/", "w"},
       "\"link\" 1L, 9B written", "target", kNew, 0644, 0, 0, 1},
      {"7 a link longer than a first read of it", [](auto& d) {
         // 300 times "./" is 600 bytes, 606 with the name, and the link still leads to `target` in
         // the same directory.
         std::string to;
         for (int i = 0; i < 300; ++i) to += "./";
         return put(d / "target", kOld), symlink((to + "target").c_str(), (d / "link").c_str()) == 0;
       },
       "link", {"s/old/new/", "w"}, "\"link\" 1L, 9B written", "target", kNew, 0644, 0, 0, 1},
      {"8 a name of 255 bytes", [&](auto& d) { return put(d / longName, kOld), true; }, longName,
       {"s/old/new/", "w"}, "\"" + longName + "\" 1L, 9B written", longName, kNew, 0644, 0, 0, 1},
      {"9 a link planted in a shared directory is not followed",
       [](auto& d) {
         // `secret` must keep its text. The link to it is made only after the load, when the
         // editor has already found no file at shared/f, and is given to nobody inside a sticky
         // directory that everyone may write to.
         put(d / "secret", kOld, 0600);
         fs::create_directory(d / "shared");
         return chmod((d / "shared").c_str(), 01777) == 0;
       },
       "shared/f", {"s/^/new text/", "w"},
       "!E212: Can't open file for writing: shared/f: shared/f is a link that another user owns in a shared "
       "directory: not followed",
       "secret", kOld, 0600, 0, 0, 1, "", false, Who::root, 022, Limit::none,
       [](const fs::path& d) {
         (void)!symlink((d / "secret").c_str(), (d / "shared" / "f").c_str());
         (void)!lchown((d / "shared" / "f").c_str(), kNobody, kNogroup);
       }},
      {"10 another file needs !",
       [](auto& d) { return put(d / "f", kOld), put(d / "main.c", "int main;\n"), true; }, "f",
       {"w main.c", "w! main.c"}, "!E13: File exists (add ! to override)\n\"main.c\" 1L, 9B written",
       "main.c", kOld, 0644, 0, 0, 1},
      {"10 ./f is the buffer's own file", [](auto& d) { return put(d / "f", kOld), true; }, "f",
       {"s/old/new/", "w ./f"}, "!WARNING: The file has been changed since reading it (add ! to override)", "f",
       "changed on disk\n", 0644, 0, 0, 1, "", false, Who::root, 022, Limit::none,
       [](const fs::path& d) { put(d / "f", "changed on disk\n"); }},
      {"10 part of the text over its own file",
       [](auto& d) { return put(d / "f", "1\n2\n3\n"), true; }, "f", {"1,2w", "1,2w!", "q"},
       "!E140: Use ! to write partial buffer\n\"f\" 2L, 4B written\n!E37: No write since last change (add ! "
       "to override)",
       "f", "1\n2\n", 0644, 0, 0, 1},
      {"a rename that fails halfway leaves the old file whole",
       [&](auto& d) { return put(d / "f", big), true; }, "f", {"s/^/x/", "w"},
       "!E212: Can't open file for writing: f: File too large", "f", big, 0644, 0, 0, 1, "", false, Who::root,
       022, Limit::size4k},
      {"an in-place rewrite that fails puts the old text back and removes its backup",
       [&](auto& d) { return put(d / "f", lines), link((d / "f").c_str(), (d / "h2").c_str()) == 0; }, "f",
       {"%t$", "w"}, "!E212: Can't open file for writing: f: File too large", "f", lines, 0644, 0, 0, 2, "", false,
       Who::root, 022, Limit::size4k},
      // Faults inside the write, after some of its blocks of 1 MiB.
      {.fault = "an encoder that throws: the rename's temporary file goes",
       .setup = [&](auto& d) { return put(d / "f", big4m), true; },
       .open = "f",
       .commands = {"1s/^/new /", "w"},
       .messages = "!E212: Can't open file for writing: f: out of memory",
       .checked = "f", .bytes = big4m, .mode = 0644, .uid = 0, .gid = 0, .links = 1,
       .inject = {2}},
      {.fault = "an encoder that throws: the file rewritten in place is put back, and is no changed file after",
       .setup = [&](auto& d) { return put(d / "f", big4m), link((d / "f").c_str(), (d / "h2").c_str()) == 0; },
       .open = "f",
       .commands = {"1s/^/new /", "w", "w"},
       .messages = "!E212: Can't open file for writing: f: out of memory\n\"f\" 65536L, 4194308B written",
       .checked = "h2", .bytes = "new " + big4m, .mode = 0644, .uid = 0, .gid = 0, .links = 2,
       .inject = {2}},
      {.fault = "no space at the third block: the rename's temporary file goes",
       .setup = [&](auto& d) { return mountSmall(d, 4608) && (put(d / "f", big2m), true); },
       .open = "f",
       .commands = {"%t$", "w"},
       .messages = "!E212: Can't open file for writing: f: No space left on device",
       .checked = "f", .bytes = big2m, .mode = 0644, .uid = 0, .gid = 0, .links = 1},
      {.fault = "no space at the third block of a rewrite in place: the old text comes back from the backup",
       .setup = [&](auto& d) {
         // Here the file and its backup take 4 MiB of the 4.5. The first two blocks fit in the
         // space of the old text, and the third needs 1 MiB where half of one is left.
         return mountSmall(d, 4608) && (put(d / "f", big2m), link((d / "f").c_str(), (d / "h2").c_str()) == 0);
       },
       .open = "f",
       .commands = {"%t$", "w"},
       .messages = "!E212: Can't open file for writing: f: No space left on device",
       .checked = "h2", .bytes = big2m, .mode = 0644, .uid = 0, .gid = 0, .links = 2},
      // A request to end after some blocks of the write.
      {.fault = "a stop: the rename's temporary file goes and the file stays as it was",
       .setup = [&](auto& d) { return put(d / "f", big4m), true; },
       .open = "f",
       .commands = {"1s/^/new /", "w"},
       .messages = "!E212: Can't open file for writing: f: Interrupted",
       .checked = "f", .bytes = big4m, .mode = 0644, .uid = 0, .gid = 0, .links = 1,
       .inject = {.stopAfterBlocks = 2}},
      {.fault = "a stop: the file rewritten in place is put back within the grace and its backup goes",
       .setup = [&](auto& d) { return put(d / "f", big4m), link((d / "f").c_str(), (d / "h2").c_str()) == 0; },
       .open = "f",
       .commands = {"1s/^/new /", "w"},
       .messages = "!E212: Can't open file for writing: f: Interrupted",
       .checked = "h2", .bytes = big4m, .mode = 0644, .uid = 0, .gid = 0, .links = 2,
       .inject = {.stopAfterBlocks = 2}},
      {.fault = "a stop past the grace: the backup stays and is named as the editor ends",
       .setup = [&](auto& d) { return put(d / "f", big4m), link((d / "f").c_str(), (d / "h2").c_str()) == 0; },
       .open = "f",
       .commands = {"1s/^/new /", "w"},
       .messages = "!E212: Can't open file for writing: f: Interrupted (the old contents are kept in "
                   "/*/d/.f.pembit-backup*)\n"
                   "vi: the write of \"f\" was cut short: its old contents are kept in /*/d/.f.pembit-backup*",
       .checked = "h2", .bytes = big4m, .mode = 0644, .uid = 0, .gid = 0, .links = 2, .leftovers = true,
       .inject = {.stopAfterBlocks = 2, .grace = std::chrono::milliseconds(0)}, .cutShort = true},
      {"11 a writer waits for the lock another holds, then gives up",
       [&](auto& d) {
         put(d / "f", kOld);
         // The lock belongs to this open file description, not to the process, so it conflicts
         // with a lock the child asks for through its own open of `f`. The zeroed fields of the
         // request make it cover the whole file, and F_OFD_SETLK also requires l_pid to be 0.
         held = open((d / "f").c_str(), O_RDWR | O_CLOEXEC);
         struct flock lk{};
         lk.l_type = F_WRLCK;
         return fcntl(held, F_OFD_SETLK, &lk) == 0;
       },
       "f", {"s/old/new/", "w", "w!"},
       "!E212: Can't open file for writing: f: another program is writing the file: try again when it has "
       "finished\n!E212: Can't open file for writing: f: another program is writing the file: try again when "
       "it has finished",
       "f", kOld, 0644, 0, 0, 1},
      {"12 a file made after the editor found none is not written into",
       [](auto&) { return true; }, "new", {"s/^/new text/", "w"},
       "!WARNING: The file has appeared since it was found missing (add ! to override)", "new", "theirs\n",
       0666, kNobody, kNogroup, 1, "", false, Who::root, 022, Limit::none,
       [](const fs::path& d) { put(d / "new", "theirs\n", 0666, kNobody, kNogroup); }},
      {"12 with ! it is", [](auto&) { return true; }, "new", {"s/^/new text/", "w", "w!"},
       "!WARNING: The file has appeared since it was found missing (add ! to override)\n\"new\" 1L, 9B written",
       "new", kNew, 0666, kNobody, kNogroup, 1, "", false, Who::root, 022, Limit::none,
       [](const fs::path& d) { put(d / "new", "theirs\n", 0666, kNobody, kNogroup); }},
      {"13 a directory link planted in a shared directory is not followed",
       [](auto& d) {
         // The child stays root in this row, so the 0700 and 0600 modes do not stop it. What has
         // to stop the write is the owner of the link in the middle of the path.
         fs::create_directory(d / "private");
         chmod((d / "private").c_str(), 0700);
         put(d / "private" / "secret", kOld, 0600);
         fs::create_directory(d / "shared");
         return chmod((d / "shared").c_str(), 01777) == 0 &&
                symlink((d / "private").c_str(), (d / "shared" / "dir").c_str()) == 0 &&
                lchown((d / "shared" / "dir").c_str(), kNobody, kNogroup) == 0;
       },
       "shared/dir/secret", {"s/old/new/", "w", "w!"},
       "!E212: Can't open file for writing: shared/dir/secret: shared/dir/secret leads through /*/d/shared/dir, "
       "a link that another user owns in a shared directory: not followed\n"
       "!E212: Can't open file for writing: shared/dir/secret: shared/dir/secret leads through /*/d/shared/dir, "
       "a link that another user owns in a shared directory: not followed",
       "private/secret", kOld, 0600, 0, 0, 1},
      {"13 the user's own link there is followed",
       [](auto& d) {
         // The link's text is relative to the directory it lies in, so "../mine" from `shared` is
         // `mine`. Root makes the link and root writes, so its owner is the user, unlike in the
         // row before.
         fs::create_directory(d / "mine");
         put(d / "mine" / "f", kOld);
         fs::create_directory(d / "shared");
         return chmod((d / "shared").c_str(), 01777) == 0 &&
                symlink("../mine", (d / "shared" / "dir").c_str()) == 0;
       },
       "shared/dir/f", {"s/old/new/", "w"}, "\"shared/dir/f\" 1L, 9B written", "mine/f", kNew, 0644, 0, 0, 1},
      {"14 a user's setuid file with a hard link keeps its bits",
       [](auto& d) {
         // The kernel clears the set-user-ID bit when an ordinary user writes into an executable
         // file, so the expected 04755 holds only if the mode is restored after the text is
         // written.
         put(d / "f", kOld, 04755, kNobody, kNogroup);
         return link((d / "f").c_str(), (d / "h2").c_str()) == 0;
       },
       "f", {"s/old/new/", "w"}, "\"f\" 1L, 9B written", "h2", kNew, 04755, kNobody, kNogroup, 2, "", false,
       Who::nobody},
      {"14 root's in-place write keeps the file's capabilities",
       [](auto& d) {
         // The capability is set after `put`, as both writing to a file and changing its owner
         // remove it. The editor's write into the hard-linked file removes it in the same way, so
         // it has to be set again afterwards.
         put(d / "f", kOld, 0755);
         const std::string c = bindCapability();
         return setxattr((d / "f").c_str(), "security.capability", c.data(), c.size(), 0) == 0 &&
                link((d / "f").c_str(), (d / "h2").c_str()) == 0;
       },
       "f", {"s/old/new/", "w"}, "\"f\" 1L, 9B written", "h2", kNew, 0755, 0, 0, 2, "", false, Who::root, 022,
       Limit::none, nullptr, bindCapability()},
      {"15 a kernel setting under /proc is not rewritten", [](auto&) { return true; }, "/proc/self/comm",
       {"s/$/x/", "w", "w!"},
       "!E212: Can't open file for writing: /proc/self/comm: /proc/self/comm is on proc, where files are the "
       "kernel's settings: not a regular file\n"
       "!E212: Can't open file for writing: /proc/self/comm: /proc/self/comm is on proc, where files are the "
       "kernel's settings: not a regular file",
       "/proc/self/comm", "ex_test\n", 0644, 0, 0, 1},
      {"16 root is asked for ! before writing a file nobody may write",
       [](auto& d) { return put(d / "f", kOld, 0444), true; }, "f", {"s/old/new/", "w", "w!"},
       "!E505: \"f\" is read-only (add ! to override)\n\"f\" 1L, 9B written", "f", kNew, 0444, 0, 0, 1},
      {"17 no place for a backup: said, warned, then done",
       [](auto& d) {
         // The recovery directory belongs to nobody in this row, but 0500 lets even its owner
         // create nothing there. TMPDIR is then pointed at the read-only `ro`, which closes that
         // way too.
         fs::create_directory(d / "ro");
         put(d / "ro" / "f", kOld, 0664, kNobody, kNogroup);
         return chmod((d / "ro").c_str(), 0555) == 0 && chmod((d.parent_path() / "recovery").c_str(), 0500) == 0;
       },
       "ro/f", {"s/old/new/", "w", "w!", "w!"},
       "!E212: Can't open file for writing: ro/f: no place for a backup copy: * (add ! to override)\n"
       "!WARNING: \"ro/f\" would be rewritten in place without a backup copy (:w! again does it)\n"
       "\"ro/f\" 1L, 9B written",
       "ro/f", kNew, 0664, kNobody, kNogroup, 1, "", false, Who::nobody, 022, Limit::none,
       [](const fs::path& d) { setenv("TMPDIR", (d / "ro").c_str(), 1); }},
      {"17 the temporary directory takes it when nothing else does",
       [](auto& d) {
         // The same two directories are closed as in the row before, but TMPDIR names this
         // writable one. The chmod is needed because create_directory applies the umask.
         fs::create_directory(d / "tmp");
         chmod((d / "tmp").c_str(), 0777);
         fs::create_directory(d / "ro");
         put(d / "ro" / "f", kOld, 0664, kNobody, kNogroup);
         return chmod((d / "ro").c_str(), 0555) == 0 && chmod((d.parent_path() / "recovery").c_str(), 0500) == 0;
       },
       "ro/f", {"s/old/new/", "w"}, "\"ro/f\" 1L, 9B written", "ro/f", kNew, 0664, kNobody, kNogroup, 1, "",
       false, Who::nobody, 022, Limit::none,
       [](const fs::path& d) { setenv("TMPDIR", (d / "tmp").c_str(), 1); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fault);
    const fs::path d = root / "d";
    fs::create_directories(d);
    fs::create_directories(root / "recovery");
    // mkdtemp makes the directory with mode 0700, which would keep nobody from reaching anything
    // below it.
    chmod(root.c_str(), 0755);
    chmod(d.c_str(), 0777);
    chown((root / "recovery").c_str(), r.who == Who::nobody ? kNobody : 0, 0);
    if (!r.setup(d)) {
      ADD_FAILURE() << "cannot set up: " << strerror(errno);
      continue;
    }
    const std::string said = runChild(r, d);
    // The child ends each message with a line end, while a row's text has line ends only between
    // messages, so the last one is added here.
    const std::string want = r.messages + "\n";
    EXPECT_EQ(fnmatch(want.c_str(), said.c_str(), 0), 0) << said;
    // Joining with an absolute path drops the left side, so the row that gives /proc/self/comm
    // looks at that path and not below `d`.
    const fs::path checked = d / r.checked;
    // After a write cut short, `bytes` describes the backup instead, and it is compared with the
    // leftover files further down.
    if (!r.cutShort) {
      EXPECT_EQ(slurp(checked), r.bytes);
    }
    struct stat st{};
    ASSERT_EQ(stat(checked.c_str(), &st), 0);
    // The mask 07777 drops the file type but keeps the set-user-ID, set-group-ID and sticky bits,
    // which several rows are about.
    EXPECT_EQ(st.st_mode & 07777, r.mode) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ(st.st_uid, r.uid);
    EXPECT_EQ(st.st_gid, r.gid);
    EXPECT_EQ(st.st_nlink, r.links);
    EXPECT_EQ(xattr(checked, "user.note"), r.attr);
    EXPECT_EQ(xattr(checked, "security.capability"), r.caps);
    if (*r.attr) {
      EXPECT_EQ(xattr(checked, "security.note"), r.attr);
      EXPECT_EQ(xattr(checked, "system.posix_acl_access"), aclGivingNobodyWrite());
    }
    const auto left = strays();
    EXPECT_EQ(!left.empty(), r.leftovers) << (left.empty() ? "" : left[0]);
    // A backup left behind holds the old text; the file is whole either way.
    for (const std::string& b : left) EXPECT_EQ(slurp(b), r.bytes);
    // Closing the descriptor releases the lock, and the exchange leaves -1 behind so that later
    // rows do not close the same number again.
    if (held >= 0) close(std::exchange(held, -1));
    // Mounts have to go before remove_all, which cannot delete a mount point and would throw. In
    // rows that mounted nothing these calls just fail, and their result is ignored.
    umount2((d / "elsewhere").c_str(), MNT_DETACH);
    umount2(d.c_str(), MNT_DETACH);
    chmod((d / "ro").c_str(), 0755);
    fs::remove_all(root);
    fs::create_directories(root);
  }
}

}  // namespace
}  // namespace pembit
