// A callable passed down without being copied or allocated: what a lambda given to a function
// becomes when the function is not a template.
#ifndef POLY_FUNCTION_REF_H
#define POLY_FUNCTION_REF_H

#include <memory>
#include <type_traits>
#include <utility>

namespace polynomes::detail {

template <class Signature> class FunctionRef;

// Refers to a callable that outlives it, as a parameter does.
template <class Result, class... Args> class FunctionRef<Result(Args...)> {
  public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
    FunctionRef(F &&f) // NOLINT: converts, as std::function does
        : callable_(const_cast<void *>(static_cast<const void *>(std::addressof(f)))),
          call_([](void *callable, Args... args) -> Result {
              return (*static_cast<std::remove_reference_t<F> *>(callable))(
                  std::forward<Args>(args)...);
          }) {}

    Result operator()(Args... args) const { return call_(callable_, std::forward<Args>(args)...); }

  private:
    void *callable_;
    Result (*call_)(void *, Args...);
};

} // namespace polynomes::detail

#endif
