// The second process of the cross-process mutex tests. Takes the named mutex given as its first
// argument in the lock folder given as its second ("" for the machine's), reports
// "locked <wait result>", then releases it when told "release" on stdin. With a third
// argument "leave-open" it ends after the release with the mutex still open (its object is
// never destroyed), as a host that ends without releasing its objects.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/win32/codepage.h"
#include "platform/win32/machine.h"
#include "platform/win32/named_mutex.h"

int main(int argc, char** argv) {
    const bool leaveOpen = argc == 4 && std::string(argv[3]) == "leave-open";
    if (argc != 3 && !leaveOpen)
        return 2;
    ke::win32::machine::SetLockFolderForThisProcess(argv[2]);
    auto created = ke::win32::NamedMutex::Create(ke::win32::Utf8ToWide(argv[1]));
    if (!created)
        return 3;
    // Left open: reachable from a static to the end, and never destroyed.
    static ke::win32::NamedMutex* leftOpen = nullptr;
    if (leaveOpen)
        leftOpen = new ke::win32::NamedMutex(std::move(*created));
    ke::win32::NamedMutex* mutex = leaveOpen ? leftOpen : &*created;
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
