// Writes the small database that seeds the fuzz corpus, with small pages so that the committed
// file stays a few kilobytes: make_seed_database OUTPUT
#include <cstdio>

#include "FuzzSupport.h"
#include "support/Files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_database OUTPUT\n");
    return 2;
  }
  if (!vekdb_fuzz::createSmallDatabase(512)) {
    std::fprintf(stderr, "cannot create the database\n");
    return 1;
  }
  vekdb_test::writeFile(argv[1], vekdb_test::readFile(vekdb_fuzz::databasePath()));
  vekdb_fuzz::removeDatabaseFiles();
  return 0;
}
