using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading.Tasks;

namespace Elvent.Sample
{
    public record Member(string Id, string Name, bool IsAgent = false);

    public sealed class Directory
    {
        private readonly Dictionary<string, Member> _members = new();

        public void Add(Member member) => _members[member.Id] = member;

        public IEnumerable<Member> Agents() =>
            _members.Values.Where(m => m.IsAgent).OrderBy(m => m.Name);

        public async Task<int> CountAsync()
        {
            await Task.Delay(10);
            return _members.Count;
        }
    }

    public static class Program
    {
        public static async Task Main()
        {
            var directory = new Directory();
            directory.Add(new Member("a1", "Planificateur", IsAgent: true));
            Console.WriteLine($"agents : {directory.Agents().Count()}, total {await directory.CountAsync()}");
        }
    }
}
