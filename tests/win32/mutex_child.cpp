// The second process of the cross-process mutex tests. Takes the named mutex given as its
// argument, reports "locked <wait result>", then releases it when told "release" on stdin.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/win32/codepage.h"
#include "platform/win32/named_mutex.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    auto mutex = ke::win32::NamedMutex::Create(ke::win32::Utf8ToWide(argv[1]));
    if (!mutex)
        return 3;
    const DWORD result = mutex->Wait(ke::win32::INFINITE);
    std::cout << "locked " << result << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "release") {
            mutex->Unlock();
            std::cout << "released" << std::endl;
            return 0;
        }
    }
    return 4;
}
