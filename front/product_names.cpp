// Lists the product's files, one name a line, for the scripts and script tests that make a disc or
// an installed machine and check it, so that they take the names from the tables rather than
// spell them again.
//   product_names install   the install list as start-up hands it to the engine
//   product_names update    the update list
#include <cstdio>
#include <cstring>

#include "front/config.h"

int main(int argc, char** argv) {
    bool install = argc == 2 && strcmp(argv[1], "install") == 0;
    if (!install && !(argc == 2 && strcmp(argv[1], "update") == 0)) {
        fprintf(stderr, "usage: product_names install|update\n");
        return 2;
    }
    const char* const* list = install ? installList() : updateFiles;
    for (size_t i = 0; list[i]; ++i) printf("%s\n", list[i]);
    return 0;
}
