/*
 * Checks that RTC::Create and RTC::Delete balance every allocation and construction, including for
 * a null pointer and a constructor that throws. The counters are static members of a base template
 * instantiated per component type, so the types do not share them, but tests of one type do: each
 * test resets them first.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <stdexcept>

#include "rtc/DataFlowComponentBase.h"
#include "rtc/Factory.h"

namespace {

// Counts constructions and destructions, and allocations and deallocations through the
// operator new and delete of the component class itself, which the new- and delete-expressions
// of Create<T> and Delete<T> reach.
template <class Tag>
struct Counted {
  static inline int allocations = 0;
  static inline int deallocations = 0;
  static inline int constructed = 0;
  static inline int destroyed = 0;

  static void resetCounts() { allocations = deallocations = constructed = destroyed = 0; }

  // Hides the global operator for the derived class; the qualified call below reaches the global
  // one instead of calling itself.
  static void* operator new(std::size_t size) {
    ++allocations;
    return ::operator new(size);
  }
  static void operator delete(void* storage) {
    // A delete-expression on null may or may not call this function, so null is left uncounted.
    if (storage == nullptr) return;
    ++deallocations;
    ::operator delete(storage);
  }
};

class CountedComponent : public RTC::DataFlowComponentBase, public Counted<CountedComponent> {
 public:
  explicit CountedComponent(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {
    ++constructed;
  }
  ~CountedComponent() override { ++destroyed; }
};

class ThrowingComponent : public RTC::DataFlowComponentBase, public Counted<ThrowingComponent> {
 public:
  explicit ThrowingComponent(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {
    ++constructed;
    // The bases are complete by now, but ThrowingComponent is not, so its own destructor will not
    // run.
    throw std::runtime_error("constructor refused");
  }
};

TEST(Factory, CreateMakesTheTypeAndDeleteDestroysAndFreesIt) {
  CountedComponent::resetCounts();
  RTC::RTObject_impl* component = RTC::Create<CountedComponent>(nullptr);
  ASSERT_NE(dynamic_cast<CountedComponent*>(component), nullptr);
  EXPECT_EQ(CountedComponent::allocations, 1);
  EXPECT_EQ(CountedComponent::constructed, 1);

  // The pointer has the base type, yet the counts below need the derived destructor and operator
  // delete to be reached.
  RTC::Delete<CountedComponent>(component);

  EXPECT_EQ(CountedComponent::destroyed, 1);
  EXPECT_EQ(CountedComponent::deallocations, 1);
}

TEST(Factory, DeleteOfNullDoesNothing) {
  CountedComponent::resetCounts();
  RTC::Delete<CountedComponent>(nullptr);
  EXPECT_EQ(CountedComponent::destroyed, 0);
  EXPECT_EQ(CountedComponent::deallocations, 0);
}

TEST(Factory, ConstructorThatThrowsLeavesNothingAllocated) {
  ThrowingComponent::resetCounts();
  EXPECT_THROW(RTC::Create<ThrowingComponent>(nullptr), std::runtime_error);
  EXPECT_EQ(ThrowingComponent::constructed, 1);
  EXPECT_EQ(ThrowingComponent::allocations, 1);
  // The new-expression itself frees the storage when the constructor throws, through the class's
  // operator delete.
  EXPECT_EQ(ThrowingComponent::deallocations, 1);
}

}  // namespace
