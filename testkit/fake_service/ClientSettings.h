#pragma once
// Points the client at a fake service on 127.0.0.1: the service hosts and ports in the
// client's settings (the registry store of the user running it), as the demo and a
// manual run of fake-service --point-client need them.
namespace fake {

bool PointClientAt(int port);

}  // namespace fake
