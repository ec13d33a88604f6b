// Input files: a regular file is read to its last byte; anything else is
// refused at once, and a FIFO without a writer is never waited on.
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "support/test_support.h"

namespace windflow {
namespace {

using file_system::FileKind;
using testing::TempDir;

TEST(InputFile, ReadsARegularFileWholeThroughALink) {
  TempDir dir;
  std::string bytes(200000, '\0');
  // The step 7919 leaves 138 modulo 251, so the values run 0, 138, 25 and on, repeating only after
  // 251 bytes. As 251 is prime, a power-of-two block lost or read twice shifts the pattern and
  // breaks the comparison.
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 7919 % 251);
  dir.write("data.txt", bytes);
  // The target is relative, so it resolves against the link's own folder, not the current one.
  std::filesystem::create_symlink("data.txt", dir.file("link.txt"));
  InputFile file(dir.file("link.txt"));
  ASSERT_TRUE(file.is_open());
  std::ostringstream read;
  read << file.stream().rdbuf();
  EXPECT_EQ(read.str(), bytes);
}

TEST(InputFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder"));
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir.file("socket");
  // The strict bound keeps the copy inside the array and leaves a zero from the initialisation to
  // end the path.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // Binding alone creates the socket file; nothing needs to listen on it.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::filesystem::create_symlink("fifo", dir.file("link to fifo"));
  const struct {
    std::string path;
    FileKind kind;
  } cases[] = {{dir.file("fifo"), FileKind::kFifo},
               {dir.file("link to fifo"), FileKind::kFifo},
               {dir.file("folder"), FileKind::kFolder},
               {socket_path, FileKind::kSocket},
               {"/dev/zero", FileKind::kCharacterDevice},
               {"/dev/null", FileKind::kCharacterDevice}};
  for (const auto& c : cases) {
    InputFile file(c.path);  // a FIFO opened for reading would block here for ever
    EXPECT_FALSE(file.is_open()) << c.path;
    // Refusing a kind is no system error: error() stays 0 and kind() gives the reason, for a link
    // its target's kind. A missing path gives ENOENT instead.
    EXPECT_EQ(file.error(), 0) << c.path;
    EXPECT_EQ(file.kind(), c.kind) << c.path;
  }
  ::close(sock);
  InputFile missing(dir.file("nothing"));
  EXPECT_FALSE(missing.is_open());
  EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
}  // namespace windflow
