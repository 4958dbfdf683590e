// Lists what the scripts and script tests that make a disc or an installed machine and check it
// need of the product's tables, so that they take it from the tables rather than spell it again.
//   product_names install    the install list as start-up hands it to the engine, a name a line
//   product_names update     the update list
//   product_names key        the install record's key under HKEY_LOCAL_MACHINE (code page 932)
//   product_names label      the disc's volume label
//   product_names folder     the product's folder, on the disc and beside the updater
//   product_names archives   the component dialog's archives: name and megabytes, a line each
#include <cstdio>
#include <cstring>

#include "front/config.h"

namespace {

void printList(const char* const* list) {
    for (size_t i = 0; list[i]; ++i) printf("%s\n", list[i]);
}

}  // namespace

int main(int argc, char** argv) {
    const char* command = argc == 2 ? argv[1] : "";
    if (strcmp(command, "install") == 0) {
        printList(installList());
    } else if (strcmp(command, "update") == 0) {
        printList(updateFiles);
    } else if (strcmp(command, "key") == 0) {
        printf("%s\n", registryKey);
    } else if (strcmp(command, "label") == 0) {
        printf("%s\n", volumeLabels[0]);
    } else if (strcmp(command, "folder") == 0) {
        printf("%s\n", productFolder);
    } else if (strcmp(command, "archives") == 0) {
        for (const Archive& archive : kArchives) {
            printf("%s %u\n", installFiles[archive.slot], static_cast<unsigned>(archive.megabytes));
        }
    } else {
        fprintf(stderr, "usage: product_names install|update|key|label|folder|archives\n");
        return 2;
    }
    return 0;
}
