// One object of type T for each thread that asks for it, made on first use and destroyed when the
// thread ends. A `thread_local` of a type with a destructor would abort the process where memory
// is short: the C library registers such a destructor with an allocation of its own and ends the
// process when that fails. Here a failed registration throws std::bad_alloc, which a run reports
// as memory that ran out.
#pragma once

#include <pthread.h>

#include <cerrno>
#include <memory>
#include <new>
#include <system_error>

namespace Veskor::Utility {

// `Tag` tells apart two scratch objects of one type.
template <typename T, typename Tag = T>
class ThreadScratch
{
public:
    static T& Get()
    {
        thread_local T* object = nullptr;  // trivially destructible: nothing to register
        if (object == nullptr) object = Make();
        return *object;
    }

private:
    static void Destroy(void* object) { delete static_cast<T*>(object); }

    static pthread_key_t Key()
    {
        static const pthread_key_t key = [] {
            pthread_key_t made;
            const int error = ::pthread_key_create(&made, &ThreadScratch::Destroy);
            if (error == ENOMEM) throw std::bad_alloc{};
            if (error != 0) throw std::system_error{error, std::generic_category(), "pthread_key_create"};
            return made;
        }();
        return key;
    }

    static T* Make()
    {
        const pthread_key_t key = Key();
        auto made = std::make_unique<T>();
        if (::pthread_setspecific(key, made.get()) != 0) throw std::bad_alloc{};
        return made.release();
    }
};

}  // namespace Veskor::Utility
