/*
 * Sorts the exception being handled into an error kind and a text by rethrowing it, so it must run
 * inside a handler: with no current exception, the bare throw terminates the program.
 */
#include "zorva/base/guard.h"

#include <exception>

#include "zorva/base/parallel.h"

namespace zorva::base {

std::pair<ErrorKind, std::string_view> current_exception_kind() noexcept {
    try {
        throw;
    } catch (const Cancelled&) {
        return {ErrorKind::Cancelled, "cancelled"};
    } catch (const std::bad_alloc&) {
        return {ErrorKind::TooLarge, "not enough memory"};
    } catch (const std::length_error&) {
        return {ErrorKind::TooLarge, "not enough memory"};
    } catch (const std::exception& e) {
        // This view points into the exception's own text and must not outlive it.
        return {ErrorKind::Internal, e.what()};
    } catch (...) {
        return {ErrorKind::Internal, {}};
    }
}

}  // namespace zorva::base
