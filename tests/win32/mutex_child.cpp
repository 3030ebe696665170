// The second process of the cross-process mutex tests. Takes the named mutex given as its first
// argument in the lock folder given as its second ("" for the machine's), reports
// "locked <wait result>", then releases it when told "release" on stdin.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/win32/codepage.h"
#include "platform/win32/machine.h"
#include "platform/win32/named_mutex.h"

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    ke::win32::machine::SetLockFolderForThisProcess(argv[2]);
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
