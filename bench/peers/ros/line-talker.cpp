// ros-line-talker: reads lines from standard input and publishes each as std_msgs/String on
// topic "lines". The queue is unbounded (size 0) so that no line is dropped when the listener
// is behind. At end of input it keeps running, so that what is queued still goes out, until a
// signal ends it.
#include <iostream>
#include <string>

#include <ros/ros.h>
#include <std_msgs/String.h>

int main(int argc, char** argv) {
  ros::init(argc, argv, "line_talker");
  ros::NodeHandle node;
  ros::Publisher publisher = node.advertise<std_msgs::String>("lines", 0);
  std::ios::sync_with_stdio(false);
  std_msgs::String message;
  while (std::getline(std::cin, message.data)) publisher.publish(message);
  ros::waitForShutdown();
  return 0;
}
