// Stands in for the spreadsheet application in the checks under Wine: registered as the
// handler of .xlsx, it copies the workbook it is given to the path its command line names.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    return CopyFileA(argv[1], argv[2], FALSE) ? 0 : 1;
}
