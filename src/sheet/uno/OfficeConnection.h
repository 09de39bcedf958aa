#pragma once

#include <com/sun/star/connection/XConnection.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ustring.hxx>

#include <atomic>
#include <chrono>
#include <mutex>

// The UNO connection to the office over a socket the tool connected and checked
// itself (OfficePipe). Until the deadline is lifted, a read or write the other end
// leaves waiting fails at the deadline: a peer that accepts and never answers cannot
// hold the handshake beyond it, whether or not killing the office ends that peer.
// Afterwards the call deadlines of the office layer kill a hanging office, which
// closes the socket.
class OfficeConnection : public cppu::WeakImplHelper1<com::sun::star::connection::XConnection> {
public:
    // Takes over fd, a connected non-blocking socket.
    OfficeConnection(int fd, const rtl::OUString& description,
                     std::chrono::steady_clock::time_point deadline);
    ~OfficeConnection() override;

    void liftDeadline();
    // True once a read or write failed at the deadline.
    bool deadlineHit() const { return m_deadlineHit; }

    sal_Int32 SAL_CALL read(com::sun::star::uno::Sequence<sal_Int8>& bytes,
                            sal_Int32 count) override;
    void SAL_CALL write(const com::sun::star::uno::Sequence<sal_Int8>& bytes) override;
    void SAL_CALL flush() override;
    // Wakes a read or write under way; the socket itself is closed with this object.
    void SAL_CALL close() override;
    rtl::OUString SAL_CALL getDescription() override;

private:
    // Until fd is ready for events; false at the deadline.
    bool waitFor(short events);
    [[noreturn]] void fail(const char* what, int error);

    const int m_fd;
    const rtl::OUString m_description;
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_deadlineLifted{false};
    std::atomic<bool> m_deadlineHit{false};
    const std::chrono::steady_clock::time_point m_deadline;
    std::mutex m_writing;
};
