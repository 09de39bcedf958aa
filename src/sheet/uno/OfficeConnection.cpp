/*
 * Moves the bridge's bytes over a non-blocking socket. Both read and write try the system call
 * first and go through waitFor only when it would block, so the deadline matters only while the
 * other end keeps them waiting. Errors and overruns leave as IOException through fail, whereas a
 * closed connection makes read return short and write fail with EPIPE.
 */
#include "sheet/uno/OfficeConnection.h"

#include <com/sun/star/io/IOException.hpp>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace css = com::sun::star;

OfficeConnection::OfficeConnection(int fd, const rtl::OUString& description,
                                   std::chrono::steady_clock::time_point deadline)
    : m_fd(fd), m_description(description), m_deadline(deadline) {}

OfficeConnection::~OfficeConnection() {
    ::close(m_fd);
}

void OfficeConnection::liftDeadline() {
    m_deadlineLifted = true;
}

void OfficeConnection::fail(const char* what, int error) {
    throw css::io::IOException(rtl::OUString::createFromAscii(what) + ": " +
                                   rtl::OUString::createFromAscii(std::strerror(error)),
                               static_cast<cppu::OWeakObject*>(this));
}

bool OfficeConnection::waitFor(short events) {
    for (;;) {
        int timeout = -1;
        if (!m_deadlineLifted) {
            // Rounded up, so that 0.4 ms left polls for 1 ms; rounding down would give 0 and
            // report the deadline early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                m_deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                m_deadlineHit = true;
                return false;
            }
            // The cap keeps the value within int and bounds each poll. One that times out returns
            // 0 and goes round again, which is also how a wait under way notices a lifted
            // deadline.
            timeout = int(std::min<long long>(left.count(), 60000));
        }
        pollfd p{m_fd, events, 0};
        const int r = ::poll(&p, 1, timeout);
        if (r > 0)
            return true; // ready, or hung up: the next call tells which
        if (r < 0 && errno != EINTR)
            fail("poll", errno);
    }
}

sal_Int32 OfficeConnection::read(css::uno::Sequence<sal_Int8>& bytes, sal_Int32 count) {
    if (count < 0)
        count = 0;
    if (bytes.getLength() != count)
        bytes.realloc(count);
    sal_Int32 done = 0;
    while (done < count) {
        if (m_closed)
            break;
        const ssize_t n = ::recv(m_fd, bytes.getArray() + done, size_t(count - done), 0);
        if (n > 0) {
            done += sal_Int32(n);
            continue;
        }
        if (n == 0)
            break; // the other end closed
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            fail("recv", errno);
        if (!waitFor(POLLIN))
            fail("recv", ETIMEDOUT);
    }
    // Trims the sequence to what arrived: 10 bytes asked for and 4 received before the end leave a
    // length of 4.
    if (done < count)
        bytes.realloc(done);
    return done;
}

void OfficeConnection::write(const css::uno::Sequence<sal_Int8>& bytes) {
    // Held for the whole sequence, since send may take only part of it and another thread's bytes
    // must not land in between.
    std::lock_guard lock(m_writing);
    const sal_Int8* data = bytes.getConstArray();
    size_t left = size_t(bytes.getLength());
    while (left > 0) {
        if (m_closed)
            fail("send", EPIPE);
        const ssize_t n = ::send(m_fd, data, left, MSG_NOSIGNAL);
        if (n >= 0) {
            data += n;
            left -= size_t(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            fail("send", errno);
        if (!waitFor(POLLOUT))
            fail("send", ETIMEDOUT);
    }
}

void OfficeConnection::flush() {}

void OfficeConnection::close() {
    if (!m_closed.exchange(true))
        ::shutdown(m_fd, SHUT_RDWR);
}

rtl::OUString OfficeConnection::getDescription() {
    return m_description;
}
