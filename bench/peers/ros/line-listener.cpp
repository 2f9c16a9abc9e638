// ros-line-listener: subscribes to std_msgs/String on topic "lines" and prints each message on
// standard output. What has arrived is printed and then flushed together, as rtc-reader prints
// a batch with one write: one message alone at a low rate, many at once when they come fast.
// The queue is unbounded (size 0) and TCP_NODELAY is asked for, so that nothing is dropped and
// no line waits for Nagle's algorithm.
#include <cstdio>

#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <std_msgs/String.h>

namespace {

void print(const std_msgs::String::ConstPtr& message) {
  std::fwrite(message->data.data(), 1, message->data.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int main(int argc, char** argv) {
  ros::init(argc, argv, "line_listener");
  ros::NodeHandle node;
  ros::Subscriber subscriber =
      node.subscribe("lines", 0, print, ros::TransportHints().tcpNoDelay());
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  ros::CallbackQueue& arrived = *ros::getGlobalCallbackQueue();
  while (ros::ok()) {
    arrived.callAvailable(ros::WallDuration(0.1));
    std::fflush(stdout);
  }
  return 0;
}
