#include "support/tar_builder.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace durnavel::test {

std::vector<unsigned char> tar_gz(const std::vector<TarEntry>& entries) {
  std::vector<unsigned char> out(1 << 20);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  if (archive_write_open_memory(writer, out.data(), out.size(), &used) != ARCHIVE_OK)
    throw std::runtime_error("archive_write_open_memory");
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
      case TarEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case TarEntry::Kind::Directory:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case TarEntry::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case TarEntry::Kind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case TarEntry::Kind::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(writer, entry);
    if (e.kind == TarEntry::Kind::File) archive_write_data(writer, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  out.resize(used);
  return out;
}

std::vector<unsigned char> program_package(const std::string& script) {
  return tar_gz(
      {{"durnavel-sync-0.11.2-linux-x86_64/", TarEntry::Kind::Directory, "", 0755},
       {"durnavel-sync-0.11.2-linux-x86_64/durnavel-sync", TarEntry::Kind::File,
        "#!/bin/sh\n" + script + "\n", 0755},
       {"durnavel-sync-0.11.2-linux-x86_64/share/readme.txt", TarEntry::Kind::File, "Durnavel Sync\n"},
       {"durnavel-sync-0.11.2-linux-x86_64/share/latest", TarEntry::Kind::Symlink, "readme.txt"}});
}

}  // namespace durnavel::test
