import Foundation

enum Status: String, Codable {
    case pending, running, done
}

struct Mission: Identifiable {
    let id: UUID
    var title: String
    var status: Status = .pending

    mutating func advance() {
        switch status {
        case .pending: status = .running
        case .running: status = .done
        case .done: break
        }
    }
}

actor Queue {
    private var missions: [Mission] = []

    func add(_ mission: Mission) async -> Int {
        missions.append(mission)
        return missions.count
    }
}

let queue = Queue()
Task {
    let count = await queue.add(Mission(id: UUID(), title: "Relire"))
    print("missions : \(count)")
}
