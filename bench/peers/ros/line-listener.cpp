// ros-line-listener: subscribes to std_msgs/String on topic "lines" and prints each message on
// standard output, flushed at once. The queue is unbounded (size 0) and TCP_NODELAY is asked
// for, so that nothing is dropped and no line waits for Nagle's algorithm.
#include <cstdio>

#include <ros/ros.h>
#include <std_msgs/String.h>

namespace {

void print(const std_msgs::String::ConstPtr& message) {
  std::fwrite(message->data.data(), 1, message->data.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  ros::init(argc, argv, "line_listener");
  ros::NodeHandle node;
  ros::Subscriber subscriber =
      node.subscribe("lines", 0, print, ros::TransportHints().tcpNoDelay());
  ros::spin();
  return 0;
}
