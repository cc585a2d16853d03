/*
 * Closes descriptors and makes close-on-exec pipes; a negative number marks an empty owner, which
 * reset() leaves alone.
 */
#include "Descriptor.h"

#include <fcntl.h>
#include <unistd.h>

namespace winapi {

void Descriptor::reset()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool makePipe(Descriptor &read, Descriptor &write)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    read.fd = fds[0];
    write.fd = fds[1];
    return true;
}

} // namespace winapi
