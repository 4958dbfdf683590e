// Prints the product's facts for the scripts and script tests that make a disc or an installed
// machine and check it, so that they take every fact from the tables rather than spell it again:
// each row of PRODUCT_FACTS, then the component dialog's archives (`archive <name> <megabytes>`)
// and the Start-menu links (`link <name>`), a line each, texts in code page 932.
#include <cstdio>

#include "engine/shell.h"
#include "front/config.h"

namespace {

void printText(const char* name, const char* text) { printf("%s %s\n", name, text); }

void printList(const char* name, const char* const* list) {
    for (size_t i = 0; list[i]; ++i) printText(name, list[i]);
}

void printMegabytes(const char* name, uint32_t megabytes) {
    printf("%s %u\n", name, static_cast<unsigned>(megabytes));
}

}  // namespace

int main(int argc, char**) {
    if (argc != 1) {
        fprintf(stderr, "usage: product_names (prints every fact of the product, a line each)\n");
        return 2;
    }
#define PRINT_FACT(name, kind, value) print##kind(#name, value);
    PRODUCT_FACTS(PRINT_FACT)
#undef PRINT_FACT
    for (const Archive& archive : kArchives) {
        printf("archive %s %u\n", installFiles[archive.slot],
               static_cast<unsigned>(archive.megabytes));
    }
    for (const char* link : startMenuLinks(productTitle)) printText("link", link);
    return 0;
}
