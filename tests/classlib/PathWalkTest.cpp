// Which file systems keep the owners they show: only there does a link's owner, or a folder's, say who put it there.

#include <gtest/gtest.h>

#include "PathWalk.h"

#include <cstdint>

// Local file systems keep owners as the system gives them, RAM-backed ones (tmpfs, ramfs) and log-structured ones
// (NILFS2) too; network and cluster file systems keep them on their servers; file systems in user space, memory
// cards and shares mapped to one owner show whatever they like.
TEST( PathWalkTest, FileSystemsAreToldByTheirTypeAsKeepingTheirOwnersOrNot )
{
   using qor::detail::Owners;
   const struct
   {
      const char* what;
      uint32_t type;
      Owners owners;
   } cases[] = {
       { "ext4", 0x0000EF53, Owners::Local },   { "tmpfs", 0x01021994, Owners::Local },
       { "ramfs", 0x858458F6, Owners::Local },  { "NILFS2", 0x00003434, Owners::Local },
       { "NFS", 0x00006969, Owners::Served },   { "eCryptfs", 0x0000F15F, Owners::Served },
       { "FUSE", 0x65735546, Owners::Unknown }, { "FAT", 0x00004D44, Owners::Unknown },
       { "SMB2", 0xFE534D42, Owners::Unknown },
   };
   for ( const auto& c : cases )
      EXPECT_EQ( qor::detail::OwnersOfType( c.type ), c.owners ) << c.what;
}
