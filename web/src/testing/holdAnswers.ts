// Makes the development fixture slow where a test says: the chosen calls are
// made at once (the fixture records them) but answered only when the test
// releases them, so a test can change what is shown while an answer is on
// its way.
import type { FixtureHost } from "../files/fixture";
import type { CommandName } from "../host/protocol";

export function holdAnswers(fixture: FixtureHost, cmd: CommandName, which: (args: Readonly<Record<string, unknown>>) => boolean = () => true) {
  const waiting: (() => void)[] = [];
  const invoke = fixture.invoke.bind(fixture);
  fixture.invoke = async (name, args) => {
    if (name === cmd && which(args)) await new Promise<void>((r) => waiting.push(r));
    return invoke(name, args);
  };
  return {
    /** How many held calls wait for their answer. */
    get held() {
      return waiting.length;
    },
    /** Answers every held call, oldest first. */
    release: () => waiting.splice(0).forEach((r) => r()),
  };
}
