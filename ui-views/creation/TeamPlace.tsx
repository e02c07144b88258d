import { useId } from "preact/hooks";
import { creationPlaceSentence, type CreationPlaces } from "../../ui-core/vercel-teams";
import { Field, fieldMessageId } from "../ui/field";
import { inputClass } from "../ui/input";
import { Notice } from "../ui/notice";

export interface TeamPlaceProps {
  /** Null while the teams are being read, or when they could not be (creation asks again). */
  places: CreationPlaces | null;
  disabled: boolean;
  onChoose: (teamId: string) => void;
}

const teamLabel = (team: CreationPlaces["chosen"]) =>
  team.personal ? "Sua conta pessoal" : `Time “${team.name}”`;

/**
 * Where on Vercel the new app goes, shown only to an account in more than one team: a line
 * when only the personal team may be chosen, a choice among the teams the user owns otherwise.
 */
export function TeamPlace({ places, disabled, onChoose }: TeamPlaceProps) {
  const id = useId();
  if (!places?.severalTeams) return null;
  const sentence = creationPlaceSentence(places.chosen);
  if (places.offered.length < 2) return <Notice tone="info">{sentence}</Notice>;
  return (
    <Field label="Onde criar na Vercel" htmlFor={id} hint={sentence}>
      <select
        id={id}
        class={inputClass}
        value={places.chosen.id}
        disabled={disabled}
        aria-describedby={fieldMessageId(id)}
        onChange={(event) => onChoose(event.currentTarget.value)}
      >
        {places.offered.map((team) => (
          <option key={team.id} value={team.id}>
            {teamLabel(team)}
          </option>
        ))}
      </select>
    </Field>
  );
}
