/*
 * Checks that a device table entry lasts as long as the DeviceRegistration that made it. Entries
 * are listed by kind while their registrations are in scope, after one is moved, and after the
 * block ends. The second test leaves an entry behind in a forked child and expects the listing to
 * drop it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DevTestFolders.h"
#include "platform/dev/DeviceTable.h"

namespace {

using plat::dev::DeviceRegistration;
using plat::dev::ListTableEntries;
using plat::dev::TableEntry;
using plat::dev::TableKind;

TEST(DeviceTable, EntriesLiveWithTheirRegistration) {
  DevTestFolder();
  {
    DeviceRegistration serial(TableEntry{TableKind::Serial, "/dev/pts/90", "USB ZE400 Cable", 8, 0, 0});
    DeviceRegistration hid(TableEntry{TableKind::Hid, "/tmp/hid.sock", "", 0, 0x1234, 0x0002});
    DeviceRegistration second(TableEntry{TableKind::Serial, "/dev/pts/91", "Other", 9, 0, 0});
    auto serials = ListTableEntries(TableKind::Serial);
    ASSERT_EQ(serials.size(), 2u);
    EXPECT_EQ(serials[0].path, "/dev/pts/90");
    EXPECT_EQ(serials[0].friendlyName, "USB ZE400 Cable");
    EXPECT_EQ(serials[0].comNumber, 8u);
    EXPECT_EQ(serials[1].comNumber, 9u);
    auto hids = ListTableEntries(TableKind::Hid);
    ASSERT_EQ(hids.size(), 1u);
    EXPECT_EQ(hids[0].vendorId, 0x1234);
    EXPECT_EQ(hids[0].productId, 0x0002);
    // Moving hands over the entry: the source no longer counts as registered, and the table
    // neither loses nor doubles it.
    DeviceRegistration moved = std::move(second);
    EXPECT_FALSE(second.Registered());
    EXPECT_EQ(ListTableEntries(TableKind::Serial).size(), 2u);
  }
  EXPECT_TRUE(ListTableEntries(TableKind::Serial).empty());
  EXPECT_TRUE(ListTableEntries(TableKind::Hid).empty());
}

TEST(DeviceTable, EntryOfAProcessThatDiedIsDropped) {
  DevTestFolder();
  pid_t child = ::fork();
  if (child == 0) {
    DeviceRegistration left(TableEntry{TableKind::Serial, "/dev/pts/92", "Gone", 12, 0, 0});
    ::_exit(0);  // no destructor runs: the file stays behind
  }
  // The child must be reaped before listing, since a zombie's pid still exists.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(ListTableEntries(TableKind::Serial).empty());
}

}  // namespace
